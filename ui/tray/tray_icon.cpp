/*
 * Runs the tray icon and its menu. Menu clicks go out to the controller or to the supplied
 * callbacks; refresh() brings state back by passing a TrayInputs to trayModel and copying the
 * result onto the icon and actions. It runs at construction, when the controller signals a change,
 * before the menu opens and after either option is clicked. notifyDrop stands apart and shows a
 * message on the same icon.
 */
#include "tray_icon.h"

#include "texts.h"
#include "tray_art.h"
#include "ui_font.h"
#include "vpn_controller.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QSystemTrayIcon>

#include <exception>

namespace velto {
namespace {

// The menu's toggle is the orb's: a failure to switch the proxy off is already in the state.
QCoro::Task<> toggleTunnel(QPointer<VpnController> tunnel)
{
    // The QPointer is taken by value, so the coroutine has its own copy, which reads null once the
    // controller is destroyed.
    if (!tunnel)
        co_return;
    try {
        co_await tunnel->toggle();
    } catch (const std::exception &) {
    }
}

} // namespace

TrayIcon::TrayIcon(VpnController *tunnel, Actions actions, QObject *parent)
    : QObject(parent), m_tunnel(tunnel), m_actions(std::move(actions)),
      m_menu(new QMenu), m_icon(new QSystemTrayIcon(this))
{
    m_menu->setFont(uiFont(13));
    m_toggle = m_menu->addAction(strings::trayConnect);
    m_show = m_menu->addAction(strings::trayShowWindow);
    m_menu->addSeparator();
    m_startAtLogin = m_menu->addAction(strings::trayStartAtLogin);
    m_startAtLogin->setCheckable(true);
    m_connectAtStart = m_menu->addAction(strings::trayConnectAtStart);
    m_connectAtStart->setCheckable(true);
    m_menu->addSeparator();
    m_quit = m_menu->addAction(strings::trayQuit);
    m_icon->setContextMenu(m_menu);

    QObject::connect(m_toggle, &QAction::triggered, this, [this] {
        QCoro::connect(toggleTunnel(m_tunnel), this, [] {});
    });
    QObject::connect(m_show, &QAction::triggered, this, [this] {
        if (m_actions.showWindow)
            m_actions.showWindow();
    });
    QObject::connect(m_quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    // triggered fires on a user's click but not on setChecked, so refresh() can set the tick
    // without calling back here. The click has already flipped the tick; if the change failed,
    // refresh() puts it back to what startAtLogin() reports.
    QObject::connect(m_startAtLogin, &QAction::triggered, this, [this](bool on) {
        if (m_actions.setStartAtLogin)
            m_actions.setStartAtLogin(on);
        refresh();  // the entry is the setting: show what it now is
    });
    QObject::connect(m_connectAtStart, &QAction::triggered, this, [this](bool on) {
        if (m_actions.setConnectAtStart)
            m_actions.setConnectAtStart(on);
        refresh();
    });
    QObject::connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && m_actions.showWindow)
            m_actions.showWindow();
    });
    // Someone may have removed the login entry meanwhile: read it again before the menu shows.
    QObject::connect(m_menu, &QMenu::aboutToShow, this, &TrayIcon::refresh);
    if (m_tunnel)
        QObject::connect(m_tunnel, &VpnController::changed, this, &TrayIcon::refresh);

    // Fills in the icon before show(), which would otherwise have no image to display.
    refresh();
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    // The menu has no parent and setContextMenu takes no ownership, so it must be deleted here;
    // m_icon is a child of this object.
    delete m_menu;
}

void TrayIcon::refresh()
{
    TrayInputs in;
    if (m_tunnel) {
        in.state = m_tunnel->state();
        in.message = m_tunnel->message();
    }
    in.startAtLoginAvailable = bool(m_actions.startAtLogin) && bool(m_actions.setStartAtLogin);
    in.startAtLogin = in.startAtLoginAvailable && m_actions.startAtLogin();
    in.connectAtStart = m_actions.connectAtStart && m_actions.connectAtStart();
    m_model = trayModel(in);

    m_icon->setIcon(iconFor(m_model.lit, m_model.mark));
    m_icon->setToolTip(m_model.toolTip);
    m_toggle->setText(m_model.toggleText);
    // With the controller gone the inputs stay at Disconnected, for which the model enables the
    // toggle, so the pointer is tested too.
    m_toggle->setEnabled(m_model.toggleEnabled && m_tunnel);
    m_startAtLogin->setEnabled(m_model.startAtLoginAvailable);
    m_startAtLogin->setChecked(m_model.startAtLogin);
    m_connectAtStart->setEnabled(bool(m_actions.setConnectAtStart));
    m_connectAtStart->setChecked(m_model.connectAtStart);
}

QIcon TrayIcon::iconFor(bool lit, TrayModel::Mark mark)
{
    const auto key = std::make_pair(lit, mark);
    auto found = m_icons.find(key);
    // Rendering means six scaled images, so each pair of lit and mark is drawn on first use and
    // reused by later refreshes.
    if (found == m_icons.end())
        found = m_icons.emplace(key, trayIcon(lit, mark)).first;
    return found->second;
}

void TrayIcon::notifyDrop(bool wasUp, const QString &message)
{
    // Without a tray there is nowhere to say it; the screen's status line still does.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !m_icon->isVisible())
        return;
    QString title = strings::autoConnectFailedTitle;
    QString body = message;
    // If the tunnel was not up, the message alone is the body; after a lost connection it goes
    // below dropBody, unless empty.
    if (wasUp) {
        title = strings::dropTitle;
        body = message.isEmpty() ? strings::dropBody : strings::dropBody + u'\n' + message;
    }
    m_icon->showMessage(title, body, iconFor(false, TrayModel::Mark::Error), 10000);
}

} // namespace velto
