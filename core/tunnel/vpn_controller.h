#pragma once

#include "config_text.h"
#include "off_thread.h"
#include "server_list.h"
#include "vpn_state.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QProcess;

namespace velto {

class SystemProxy;

// Switches the tunnel on and off: loads the server list, writes the core's configuration, starts
// the core, and points the system proxy at it once the core has stayed up for the grace period.
// Lives on the UI thread; every wait is asynchronous. The configuration's text is made on a
// worker thread around the list's own text; the file is written here from both.
class VpnController : public QObject {
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<ServerList>()>;

    // What the controller works with; the app chooses them (app/tunnel_setup.h), tests replace parts.
    struct Options {
        Loader loader;                                   // the server list for one connect
        std::chrono::milliseconds grace{2000};           // how long the core must stay up
        QString corePath;                                // the core executable; empty: locateCore()
        std::function<QString()> locateCore;            // asked at every connect, so that a core
                                                         // installed while the app runs is found
        std::function<QString()> coreMissingText;       // where the core was looked for; none:
                                                         // "not beside the program"
        QString workDir;                                 // holds config.json
        std::function<void(const QString &)> makePrivateFolder; // makes workDir the user's alone
                                                         // where the platform needs it; throws
        std::shared_ptr<SystemProxy> proxy;              // null: no system proxy on this machine
        std::chrono::milliseconds versionDeadline{5000}; // for `<core> version`
        QString markerPath;                              // the record of the user's own proxy
                                                         // values; exists while ours may be set
        JobRunner runner;                                // where the configuration is made;
                                                         // empty: Qt's global pool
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
    // core then keeps running, so that programs still using the proxy keep working). A connect
    // under way stops at its next step and changes nothing after that.
    QCoro::Task<> disconnect();

    // For quit: gives the user's proxy values back, kills the core and waits for it, at most
    // about `deadline` plus the proxy backend's own deadlines, then removes the core's
    // configuration. Any connect still running stops at its next step. Never throws.
    QCoro::Task<> shutdown(std::chrono::milliseconds deadline = std::chrono::milliseconds(3000));

    // At start-up: asks the core for its version in the background, so that the first connect
    // need not wait for the answer. A connect that comes first waits for this one question.
    void warmUp();

    // At start-up, before the window shows and only when no other Velto runs: a record left by a
    // run that crashed or was killed while connected gives the user's values back and goes; a
    // core configuration left behind is removed. True when a record was restored. Never throws.
    static QCoro::Task<bool> recoverProxy(std::shared_ptr<SystemProxy> proxy, QString markerPath,
                                          QString configPath = QString());

signals:
    // Emitted synchronously by every change of state and message.
    void changed();
    // The version question of warmUp() has been answered or has run out of time.
    void coreVersionAsked();

private:
    void set(VpnState state, const QString &message = QString());
    void prepareWorkDir() const;
    void writeConfig(const ConfigText &config) const;
    QCoro::Task<> startCore(ServerList servers, int run);
    bool overtaken(int run) const { return m_closing || run != m_run; }
    QCoro::Task<> stopCore();
    QCoro::Task<> switchProxyOffAfterExit();
    QCoro::Task<> giveProxyBack();
    void removeConfig() const;
    void releaseProcess(QProcess *process);
    void onCoreExited(QProcess *process, const std::shared_ptr<bool> &exited, const std::shared_ptr<bool> &proxyMayBeOn);
    QString corePathNow() const;

    Options m_options;
    VpnState m_state = VpnState::Disconnected;
    QString m_message;
    QPointer<QProcess> m_process; // the core of the last successful start
    std::optional<QJsonObject> m_saved; // the user's proxy values while ours may be set
    bool m_closing = false;
    bool m_versionPending = false; // warmUp's question is still out
    int m_stopping = 0; // disconnects in flight
    int m_run = 0; // counts connects and disconnects: a connect whose number is gone was called off
};

} // namespace velto
