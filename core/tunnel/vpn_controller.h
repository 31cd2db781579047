#pragma once

#include "sub_parser.h"
#include "vpn_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace velto {

class SystemProxy;

// Switches the tunnel on and off: loads the server list, writes the core's configuration, starts
// the core, and points the system proxy at it once the core has stayed up for the grace period.
// Lives on the UI thread; every wait is asynchronous.
class VpnController : public QObject {
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<std::vector<Outbound>>()>;

    // What the controller works with; the app chooses them (app/tunnel_setup.h), tests replace parts.
    struct Options {
        Loader loader;                                   // the server list for one connect
        std::chrono::milliseconds grace{2000};           // how long the core must stay up
        QString corePath;                                // the core executable; empty: locateCore()
        std::function<QString()> locateCore;            // asked at every connect, so that a core
                                                         // installed while the app runs is found
        QString workDir;                                 // holds config.json
        std::shared_ptr<SystemProxy> proxy;              // null: no system proxy on this machine
        std::chrono::milliseconds versionDeadline{5000}; // for `<core> version`
        QString markerPath;                              // exists while we hold the proxy on
    };

    explicit VpnController(Options options, QObject *parent = nullptr);
    ~VpnController() override;

    VpnState state() const { return m_state; }
    QString message() const { return m_message; }
    // True while a disconnect or the quit's shutdown runs: a tunnel that ends then was asked to.
    bool stopping() const { return m_stopping > 0 || m_closing; }
    QString configPath() const;

    // Connects from disconnected or error, disconnects when connected, ignored while connecting.
    QCoro::Task<> toggle();
    // Never throws: every failure ends in Error with the error's text.
    QCoro::Task<> connect();
    // Always ends in Disconnected; a failure to switch the proxy off is rethrown after that (the
    // core then keeps running, so that programs still using the proxy keep working).
    QCoro::Task<> disconnect();

    // For quit: switches our proxy setting off, kills the core and waits for it, at most about
    // `deadline` plus the proxy backend's own deadlines. Any connect still running stops at its
    // next step. Never throws.
    QCoro::Task<> shutdown(std::chrono::milliseconds deadline = std::chrono::milliseconds(3000));

    // At start-up, before the window shows: if the marker says a previous run left the proxy on
    // (it crashed or was killed while connected), switch it off and remove the marker. True when
    // something was recovered. Never throws.
    static QCoro::Task<bool> recoverProxy(std::shared_ptr<SystemProxy> proxy, QString markerPath);

signals:
    // Emitted synchronously by every change of state and message.
    void changed();

private:
    void set(VpnState state, const QString &message = QString());
    void prepareWorkDir() const;
    void writeConfig(const QByteArray &text) const;
    QCoro::Task<> startCore(nlohmann::ordered_json document);
    QCoro::Task<> stopCore();
    QCoro::Task<> switchProxyOffAfterExit();
    void setMarker(bool on) const;
    void releaseProcess(QProcess *process);
    void onCoreExited(QProcess *process, const std::shared_ptr<bool> &exited);

    Options m_options;
    VpnState m_state = VpnState::Disconnected;
    QString m_message;
    QPointer<QProcess> m_process; // the core of the last successful start
    bool m_closing = false;
    int m_stopping = 0; // disconnects in flight
};

} // namespace velto
