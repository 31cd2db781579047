#pragma once

#include <QJsonObject>
#include <QString>
#include <QCoro/QCoroTask>


namespace velto {

// The user's system-wide proxy setting, one backend per platform.
//
// Before its first change the controller asks save() for the user's own values and keeps them in
// a record that survives a crash; then it calls setServer("127.0.0.1:2080") and setEnabled(true).
// Every way out hands the record to restore(), which writes back exactly those values.
// setEnabled(false) alone is only for a record that holds no values (written by an older Velto).
// Each call throws a std::exception when the setting could not be read or written; a backend
// never blocks the event loop without a deadline.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;

    // Where the proxy points: "host:port".
    virtual QCoro::Task<> setServer(QString hostPort) = 0;
    // On: our proxy for everything but this machine and the private networks, with no automatic
    // configuration that could send programs around it. Off: no proxy. Tells running programs
    // where the platform can.
    virtual QCoro::Task<> setEnabled(bool on) = 0;

    // The user's values of every setting that setServer/setEnabled change, in a form that only
    // this backend reads back; "kind" names the backend.
    virtual QCoro::Task<QJsonObject> save() = 0;
    // Writes back what save() gave. A record of another kind is not this backend's to read: it
    // then only switches the proxy off.
    virtual QCoro::Task<> restore(QJsonObject saved) = 0;
};

} // namespace velto
