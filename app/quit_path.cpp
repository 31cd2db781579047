#include "quit_path.h"

#include "await_blocking.h"
#include "quit_requests.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QPointer>

#include <exception>

namespace velto {

void stopTunnelOnQuit(VpnController *tunnel, std::chrono::milliseconds deadline)
{
    QPointer<VpnController> guard(tunnel);
    const auto stop = [guard, deadline] {
        if (guard) {
            try {
                awaitBlocking(guard->shutdown(deadline));
            } catch (const std::exception &) {
            }
        }
        quitPathFinished();
    };
    // The event loop ends first (the window is gone by then), then the tunnel stops, so that no
    // core keeps the port and no setting points at nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, tunnel, stop);
    quitOnRequest(stop);
}

} // namespace velto
