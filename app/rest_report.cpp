/*
 * Turns what the home page shows into one line of fixed words and appends it to a file on each
 * cameToRest signal. The line is built from the page's live state when the signal arrives.
 */
#include "rest_report.h"

#include "home_page.h"
#include "overlay_dialog.h"

#include <QFile>

namespace velto {

namespace {

QString modeName(HomePage::Mode mode)
{
    switch (mode) {
    case HomePage::Mode::Waiting: return QStringLiteral("waiting");
    case HomePage::Mode::LinkEntry: return QStringLiteral("form");
    case HomePage::Mode::Main: return QStringLiteral("main");
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new mode lacks its word.
    return QStringLiteral("?");
}

QString tunnelName(VpnState state)
{
    switch (state) {
    case VpnState::Disconnected: return QStringLiteral("disconnected");
    case VpnState::Connecting: return QStringLiteral("connecting");
    case VpnState::Connected: return QStringLiteral("connected");
    case VpnState::Error: return QStringLiteral("error");
    }
    return QStringLiteral("?");
}

} // namespace

QString describeScreen(HomePage &page)
{
    HomePageState &state = page.state();
    QStringList parts{modeName(page.mode()), tunnelName(state.vpn().state()),
                      state.statusInfo() ? state.statusInfo()->state : QStringLiteral("-")};
    if (const OverlayDialog *dialog = page.dialog())
        parts << dialog->objectName();
    return parts.join(u' ');
}

void reportRest(HomePage &page, const QString &file)
{
    // The page is also the connection's context, so the lambda goes with it and its reference
    // cannot dangle. A file that cannot be opened skips that report.
    QObject::connect(&page, &HomePage::cameToRest, &page, [&page, file] {
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Append))
            out.write(describeScreen(page).toUtf8() + '\n');
    });
}

} // namespace velto
