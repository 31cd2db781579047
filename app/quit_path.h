#pragma once

#include <chrono>

namespace velto {

class VpnController;

// However the program is asked to end (the window closed, SIGTERM/SIGINT/SIGHUP, the console
// closed, the session ending), the tunnel then gives the user's proxy back and stops its core,
// within `deadline` plus the proxy backend's own deadlines. Call once, with the application
// object in place, after the start-up recovery.
void stopTunnelOnQuit(VpnController *tunnel, std::chrono::milliseconds deadline);

} // namespace velto
