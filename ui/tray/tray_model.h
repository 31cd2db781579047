#pragma once

#include "vpn_state.h"

#include <QString>

namespace velto {

// What the tray shows, made from the tunnel's state alone (and the two options' current values).
struct TrayModel {
    enum class Mark { None, Connecting, Error };

    bool lit = false;            // the logo lit (connected) or dimmed
    Mark mark = Mark::None;      // a dot on the logo while connecting or after an error
    QString toolTip;             // the status line; when connected, the server count under it
    QString toggleText;          // connect or disconnect, as the orb would do
    bool toggleEnabled = false;  // the orb ignores a tap while connecting; so does the menu
    bool startAtLoginAvailable = false;
    bool startAtLogin = false;
    bool connectAtStart = false;

    bool operator==(const TrayModel &) const = default;
};

struct TrayInputs {
    VpnState state = VpnState::Disconnected;
    QString message;             // the tunnel's message ("3 سرور" when connected)
    bool startAtLoginAvailable = false;
    bool startAtLogin = false;
    bool connectAtStart = false;
};

TrayModel trayModel(const TrayInputs &in);

} // namespace velto
