#include "home_page_state.h"

#include "errors.h"
#include "preference_store.h"
#include "subscription_store.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>

namespace velto {

namespace {

// True while the state is alive and still shown; checked after every await.
bool shown(const QPointer<HomePageState> &self)
{
    return !self.isNull();
}

} // namespace

HomePageState::HomePageState(HomeOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_vpn(m_options.tunnel)
{
    m_pollTimer.setInterval(m_options.pollInterval);
    QObject::connect(&m_pollTimer, &QTimer::timeout, this, [this] { spawn(pollStatus()); });
}

HomePageState::~HomePageState()
{
    // Disposal order: poll timer, listener. The tunnel belongs to the app and is left as it is;
    // quitting the app is where it is shut down.
    m_pollTimer.stop();
    if (m_vpn)
        QObject::disconnect(m_vpn, nullptr, this, nullptr);
}

void HomePageState::init()
{
    QObject::connect(m_vpn, &VpnController::changed, this, &HomePageState::onVpn);

    spawn(checkUpdate());

    QPointer<HomePageState> self(this);
    QCoro::connect(SubscriptionStore::isConfigured(*m_options.store), this, [self](bool configured) {
        if (!shown(self))
            return;
        self->m_configured = configured;
        Q_EMIT self->rebuild();
        if (configured)
            self->spawn(self->startStatusPoll());
    });
}

std::chrono::microseconds HomePageState::connectedFor() const
{
    if (!m_connectedAt || !m_connectedClock.isValid())
        return std::chrono::microseconds(0);
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::nanoseconds(m_connectedClock.nsecsElapsed()));
}

void HomePageState::spawn(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

void HomePageState::openUrl(const QUrl &url) const
{
    if (m_options.openUrl)
        m_options.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

QCoro::Task<> HomePageState::activate(QString linkText)
{
    if (m_busy)
        co_return;
    m_busy = true;
    m_errorText.clear();
    Q_EMIT rebuild();

    QPointer<HomePageState> self(this);
    std::optional<QString> message;
    try {
        message = co_await SubscriptionStore::saveLink(*m_options.store, linkText);
    } catch (const std::exception &error) {
        // The store could not be written: say so instead of spinning for ever.
        message = velto::errorText(error);
    }
    if (!shown(self))
        co_return;
    m_busy = false;
    m_errorText = message.value_or(QString());
    if (!message) {
        m_configured = true;
        spawn(startStatusPoll());
    }
    Q_EMIT rebuild();
}

QCoro::Task<> HomePageState::logout()
{
    if (!askSignOut)
        co_return;
    QPointer<HomePageState> self(this);
    const std::optional<bool> answer = co_await askSignOut();
    if (!shown(self) || answer != true)
        co_return;
    // The link form has no switch for the tunnel: disconnect first, which also restores the proxy.
    // A connect under way is let finish (it has its own deadlines) and then disconnected.
    while (m_vpn && m_vpn->state() == VpnState::Connecting) {
        co_await qCoro(m_vpn.data(), &VpnController::changed);
        if (!shown(self))
            co_return;
    }
    if (m_vpn && m_vpn->state() == VpnState::Connected) {
        try {
            co_await m_vpn->disconnect();
        } catch (const std::exception &) {
            co_return; // the proxy could not be switched off: the core keeps running, nothing is erased
        }
        if (!shown(self))
            co_return;
    }
    try {
        co_await SubscriptionStore::signOut(*m_options.store);
    } catch (const std::exception &) {
        co_return;  // nothing changes
    }
    if (!shown(self))
        co_return;
    ++m_pollRun;
    m_pollTimer.stop();
    Q_EMIT linkTextCleared();
    m_configured = false;
    m_statusInfo.reset();
    m_hasStatusUrl = false;
    m_errorText.clear();
    Q_EMIT rebuild();
}

QCoro::Task<> HomePageState::checkUpdate()
{
    QPointer<HomePageState> self(this);
    // One co_await outside a conditional expression: GCC 12 miscompiles co_await inside ?:.
    QCoro::Task<std::optional<UpdateInfo>> check = m_options.gatewayOrigin.isEmpty()
        ? UpdateService::check()
        : UpdateService::check(m_options.gatewayOrigin, m_options.updateTimeLimit);
    const std::optional<UpdateInfo> update = co_await std::move(check);
    if (!update || !shown(self) || !showUpdate)
        co_return;
    co_await showUpdate(*update);
}

QCoro::Task<std::optional<StatusInfo>> HomePageState::fetchStatus() const
{
    if (m_options.gatewayOrigin.isEmpty())
        return StatusService::poll(*m_options.store);
    return StatusService::poll(*m_options.store, m_options.gatewayOrigin, m_options.statusTimeLimit);
}

QCoro::Task<> HomePageState::startStatusPoll()
{
    QPointer<HomePageState> self(this);
    const int run = ++m_pollRun;
    m_pollTimer.stop();
    std::optional<QString> url;
    try {
        url = co_await StatusService::url(*m_options.store);
    } catch (const std::exception &) {
        url.reset();
    }
    if (!shown(self))
        co_return;
    m_hasStatusUrl = url.has_value();
    co_await pollStatus();
    // A sign-out or a newer start meanwhile owns the polling now.
    if (!shown(self) || run != m_pollRun)
        co_return;
    m_pollTimer.start();
}

QCoro::Task<> HomePageState::pollStatus()
{
    QPointer<HomePageState> self(this);
    std::optional<StatusInfo> status = co_await fetchStatus();
    if (!shown(self))
        co_return;
    m_statusInfo = std::move(status);
    Q_EMIT rebuild();
}

QCoro::Task<> HomePageState::toggle()
{
    try {
        co_await m_vpn->toggle();
    } catch (const std::exception &) {
        // disconnect() has already set Disconnected; the proxy could not be switched off.
    }
}

void HomePageState::onVpn()
{
    const VpnState s = m_vpn->state();
    if (s == VpnState::Connected && m_lastState != VpnState::Connected) {
        m_connectedAt = QDateTime::currentDateTime();
        m_connectedClock.start();
        Q_EMIT connectedChanged(true);
    } else if (s != VpnState::Connected && m_lastState == VpnState::Connected) {
        m_connectedAt.reset();
        m_connectedClock.invalidate();
        Q_EMIT connectedChanged(false);
    }
    // Haptic requests (medium on connect, heavy on error) have nothing to drive on a desktop.
    m_lastState = s;
    if (s == VpnState::Connected)
        spawn(pollStatus());
    Q_EMIT rebuild();
}

} // namespace velto
