/*
 * Turns the tunnel state and option values into what the tray displays. It is a pure mapping:
 * common defaults are set first, and each state's case changes just what differs.
 */
#include "tray_model.h"

#include "texts.h"

namespace velto {

TrayModel trayModel(const TrayInputs &in)
{
    TrayModel m;
    m.startAtLoginAvailable = in.startAtLoginAvailable;
    // An unavailable option is never shown ticked, even if the input says it is on.
    m.startAtLogin = in.startAtLoginAvailable && in.startAtLogin;
    m.connectAtStart = in.connectAtStart;
    m.toggleText = strings::trayConnect;
    m.toggleEnabled = true;
    switch (in.state) {
    case VpnState::Disconnected:
        m.toolTip = strings::lineDisconnected;
        break;
    case VpnState::Connecting:
        m.mark = TrayModel::Mark::Connecting;
        m.toolTip = strings::lineConnecting;
        m.toggleEnabled = false;
        break;
    case VpnState::Connected:
        m.lit = true;
        m.toolTip = strings::lineConnected;
        // An empty message adds no trailing blank line.
        if (!in.message.isEmpty())
            m.toolTip += u'\n' + in.message;
        m.toggleText = strings::trayDisconnect;
        break;
    case VpnState::Error:
        m.mark = TrayModel::Mark::Error;
        m.toolTip = strings::lineError;
        break;
    }
    return m;
}

} // namespace velto
