#pragma once

#include <QString>
#include <QCoro/QCoroTask>

#include <memory>

namespace velto {

// The user's system-wide proxy setting, one backend per platform.
//
// The controller calls setServer("127.0.0.1:2080") then setEnabled(true) when a connect has come
// up, and setEnabled(false) alone to switch off (the address may stay). Each call throws a
// std::exception when the setting could not be written; a backend never blocks the event loop
// without a deadline.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;

    // Where the proxy points: "host:port".
    virtual QCoro::Task<> setServer(QString hostPort) = 0;
    // Switches the proxy on or off, and tells running programs where the platform can.
    virtual QCoro::Task<> setEnabled(bool on) = 0;
};

// The backend for this machine, or null when there is none (a Linux desktop that is neither GNOME
// nor KDE): the tunnel then still serves programs pointed at the local proxy by hand.
// Windows: the Internet Settings values through platform/windows/proxy_settings.h.
std::unique_ptr<SystemProxy> makeSystemProxy();

} // namespace velto
