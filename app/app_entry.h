#pragma once

#include <QStringList>
#include <QtGlobal>

class QMainWindow;

#if defined(VELTO_APP_LIBRARY)
#define VELTO_APP_EXPORT Q_DECL_EXPORT
#else
#define VELTO_APP_EXPORT Q_DECL_IMPORT
#endif

namespace velto {

// The application library's entry. Before anything is shown, switches off a system proxy that a
// crashed earlier run left on; then builds the application's screen (VeltoApp) into the host's
// main window, and arranges for the tunnel to be shut down, with a deadline, when the application
// quits. The host shows the window afterwards. False when the screen could not be built.
//
// `arguments` are the program's command-line arguments without the program path; the one the
// application knows is "--tray" (the start from the login entry: the window stays in the tray).
VELTO_APP_EXPORT bool appMain(QMainWindow *window, const QStringList &arguments);

} // namespace velto
