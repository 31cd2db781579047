#pragma once

#include "tray_model.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace velto {

class VpnController;

// The tray icon and its menu, kept in step with the tunnel (see trayModel). Where the desktop has
// no tray, it stays invisible and costs nothing.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // What the menu reaches; the app supplies them. An empty option pair hides nothing but
    // disables its item.
    struct Actions {
        std::function<void()> showWindow;
        std::function<void()> quit;
        std::function<bool()> startAtLogin;
        std::function<bool(bool)> setStartAtLogin;     // false: could not be changed
        std::function<bool()> connectAtStart;
        std::function<void(bool)> setConnectAtStart;
    };

    TrayIcon(VpnController *tunnel, Actions actions, QObject *parent = nullptr);
    ~TrayIcon() override;

    // The desktop notification for a tunnel that ended without the user asking: `wasUp` when it
    // had been connected, else a connect of the program's own that failed.
    void notifyDrop(bool wasUp, const QString &message);

    TrayModel model() const { return m_model; }
    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    QAction *toggleAction() const { return m_toggle; }
    QAction *showAction() const { return m_show; }
    QAction *startAtLoginAction() const { return m_startAtLogin; }
    QAction *connectAtStartAction() const { return m_connectAtStart; }
    QAction *quitAction() const { return m_quit; }

private:
    void refresh();
    QIcon iconFor(bool lit, TrayModel::Mark mark);

    QPointer<VpnController> m_tunnel;
    Actions m_actions;
    TrayModel m_model;
    QMenu *m_menu;
    QSystemTrayIcon *m_icon;
    QAction *m_toggle;
    QAction *m_show;
    QAction *m_startAtLogin;
    QAction *m_connectAtStart;
    QAction *m_quit;
    std::map<std::pair<bool, TrayModel::Mark>, QIcon> m_icons;
};

} // namespace velto
