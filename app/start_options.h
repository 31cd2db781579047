#pragma once

#include <QStringList>

class QWidget;

namespace velto {

class DropWatch;
class PreferenceStore;
class VpnController;

// The argument of a start from the login entry: the window stays in the tray.
inline const QString kTrayArgument = QStringLiteral("--tray");

// Whether these arguments (of this start, or handed over by a later one) ask to stay in the tray.
bool startsInTray(const QStringList &arguments);
// Shows the window, restored and in front.
void showWindow(QWidget *window);
// What a later start asks of this one: a start from the login entry changes nothing visible, any
// other shows the window.
void answerStart(QWidget *window, const QStringList &arguments);

// Connect at start lives in the store under its own key; sign-out erases it with the rest.
bool connectAtStartEnabled(const PreferenceStore &store);
void setConnectAtStart(PreferenceStore &store, bool on);

// After the start-up recovery: when the option is on and a subscription is configured, connects
// once as a tap would, telling `watch` that nobody is looking. True when it started a connect.
bool connectAtStart(VpnController &tunnel, const PreferenceStore &store, DropWatch *watch);

} // namespace velto
