/*
 * Decides what a start does to the window and the tunnel, from its arguments and the stored
 * option. The same argument test serves this program's own start and one handed over later.
 */
#include "start_options.h"

#include "drop_watch.h"
#include "preference_store.h"
#include "vpn_controller.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace velto {

bool startsInTray(const QStringList &arguments)
{
    return arguments.contains(kTrayArgument);
}

void showWindow(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void answerStart(QWidget *window, const QStringList &arguments)
{
    if (!startsInTray(arguments))
        showWindow(window);
}

bool connectAtStartEnabled(const PreferenceStore &store)
{
    // A missing key or any other value reads as off, which is why switching off removes the key.
    return store.read(keys::connectAtStart) == QStringLiteral("1");
}

void setConnectAtStart(PreferenceStore &store, bool on)
{
    if (on)
        store.write(keys::connectAtStart, QStringLiteral("1"));
    else
        store.remove(keys::connectAtStart);
}

bool connectAtStart(VpnController &tunnel, const PreferenceStore &store, DropWatch *watch)
{
    if (!connectAtStartEnabled(store) || !store.read(keys::subUrl).has_value())
        return false;
    // A toggle is sent only from a resting state, so a tunnel already connecting or connected is
    // left alone.
    if (tunnel.state() != VpnState::Disconnected && tunnel.state() != VpnState::Error)
        return false;
    // Told before the toggle, so the watch knows by the time the state changes.
    if (watch)
        watch->expectUnattendedConnect();
    // toggle() never throws on the way up; a failure ends in `error` like a tap's.
    QCoro::connect(tunnel.toggle(), &tunnel, [] {});
    return true;
}

} // namespace velto
