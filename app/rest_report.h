#pragma once

#include <QString>

namespace velto {

class HomePage;

// The variable that names the file for rest reports; unset, nothing is written.
inline constexpr char kRestReportVariable[] = "VELTO_REST_REPORT";

// What the screen shows, in one line: the mode, the tunnel's state, the account's state ("-"
// before any answer) and the open dialog's name, if any; e.g. "main connected quota".
QString describeScreen(HomePage &page);

// For scripts that photograph the screen (the demo, the Windows run): each time the screen comes
// to rest, appends describeScreen's line to `file`, so that a script waits for the picture it
// wants instead of sleeping.
void reportRest(HomePage &page, const QString &file);

} // namespace velto
