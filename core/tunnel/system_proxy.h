#pragma once

#include <QString>
#include <QCoro/QCoroTask>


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

} // namespace velto
