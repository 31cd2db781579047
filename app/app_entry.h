#pragma once

#include <QStringList>
#include <QtGlobal>

class QMainWindow;

#if defined(VELTO_APP_LIBRARY)
#define VELTO_APP_EXPORT Q_DECL_EXPORT
#else
#define VELTO_APP_EXPORT Q_DECL_IMPORT
#endif

namespace velto {

// One Velto per user. True when this start may go on: no other one runs, and this one now answers
// later starts. False when another one runs: it has been handed `arguments` and raises its
// window, and this start should end with exit code 0, touching neither the proxy nor its record.
// appMain claims too; the host asks first so that a second start shows no window at all.
VELTO_APP_EXPORT bool claimInstance(const QStringList &arguments);

// The application library's entry. Before anything is shown, gives back the user's proxy values
// that a crashed earlier run left changed; then builds the application's screen (VeltoApp) into the host's
// main window, and arranges for the tunnel to be shut down, with a deadline, when the application
// quits or is asked to end (signals, console events, end of session). The host shows the window afterwards. False when the screen could not be built.
//
// `arguments` are the program's command-line arguments without the program path; the one the
// application knows is "--tray" (the start from the login entry: the window stays in the tray).
VELTO_APP_EXPORT bool appMain(QMainWindow *window, const QStringList &arguments);

} // namespace velto
