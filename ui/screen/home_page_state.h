#pragma once

#include "status_service.h"
#include "update_service.h"
#include "vpn_controller.h"
#include "vpn_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace velto {

class PreferenceStore;

// What the screen works with: the app lends the tunnel and the store and chooses the rest; tests
// replace parts.
struct HomeOptions {
    QString gatewayOrigin;  // empty: the build's own gateway
    std::chrono::milliseconds statusTimeLimit = StatusService::deadline;
    std::chrono::milliseconds updateTimeLimit = UpdateService::deadline;
    std::chrono::milliseconds pollInterval = std::chrono::seconds(60);
    VpnController *tunnel = nullptr;               // lent by the app, outlives the screen
    PreferenceStore *store = nullptr;              // lent by the app, outlives the screen
    std::function<void(const QUrl &)> openUrl;      // none: the desktop's browser
};

// The state of the one screen: the borrowed tunnel controller, the status poll, and the operations
// behind the screen's buttons. It knows no widgets and no animations; the page shows what it holds
// whenever it asks for a rebuild.
class HomePageState : public QObject {
    Q_OBJECT
public:
    explicit HomePageState(HomeOptions options = {}, QObject *parent = nullptr);
    ~HomePageState() override;

    // Listens to the tunnel, checks for an update and asks whether a subscription is configured.
    void init();

    VpnController &vpn() { return *m_vpn; }

    std::optional<bool> configured() const { return m_configured; }
    QString errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }
    const std::optional<StatusInfo> &statusInfo() const { return m_statusInfo; }
    bool hasStatusUrl() const { return m_hasStatusUrl; }
    VpnState lastState() const { return m_lastState; }
    std::optional<QDateTime> connectedAt() const { return m_connectedAt; }
    // Time since the tunnel last became connected, on the monotonic clock (0 when not connected).
    std::chrono::microseconds connectedFor() const;
    bool polling() const { return m_pollTimer.isActive(); }

    // The screen's operations; each stops quietly when the screen is gone by the time it resumes.
    // Saves the link the user entered (the field's text; the field is the only copy of it).
    QCoro::Task<> activate(QString linkText);
    QCoro::Task<> logout();
    QCoro::Task<> checkUpdate();
    QCoro::Task<> startStatusPoll();
    QCoro::Task<> pollStatus();
    void onVpn();
    // The orb's tap: vpn.toggle(), with a failure to switch the proxy off already shown by the
    // controller's state.
    QCoro::Task<> toggle();

    // The dialogs, shown by the page. askSignOut completes with true, false, or none when the
    // dialog was dismissed; showUpdate completes when the update dialog has closed.
    std::function<QCoro::Task<std::optional<bool>>()> askSignOut;
    std::function<QCoro::Task<>(UpdateInfo)> showUpdate;

    void openUrl(const QUrl &url) const;

    // Runs an operation without awaiting it.
    void spawn(QCoro::Task<> task);

Q_SIGNALS:
    void rebuild();
    void linkTextCleared();
    // The tunnel came up or went down; before the rebuild that shows it.
    void connectedChanged(bool connected);

private:
    QCoro::Task<std::optional<StatusInfo>> fetchStatus() const;

    HomeOptions m_options;
    QPointer<VpnController> m_vpn;
    QTimer m_pollTimer;
    int m_pollRun = 0;  // bumped by each (re)start and stop of polling

    VpnState m_lastState = VpnState::Disconnected;
    std::optional<QDateTime> m_connectedAt;
    QElapsedTimer m_connectedClock;
    std::optional<bool> m_configured;
    QString m_errorText;
    bool m_busy = false;
    std::optional<StatusInfo> m_statusInfo;
    bool m_hasStatusUrl = false;
};

} // namespace velto
