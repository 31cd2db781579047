#pragma once

#include <QStringList>

#include <functional>

class QApplication;
class QMainWindow;

namespace velto {

// Builds the content into the host's window; false when it could not.
using AppEntry = std::function<bool(QMainWindow *window, const QStringList &arguments)>;

// Creates the main window, lets `entry` build the content into it, shows it at its first frame
// and runs the event loop until it is closed. Returns the exit code: the event loop's (0 after a
// normal close), or 1 when the window could not be set up (nothing is shown then).
// `afterLoop` runs once the event loop has ended and before the window is destroyed; it does not
// run when the window could not be set up (on Windows: COM is uninitialised there, and only there).
int runHost(QApplication &app, const AppEntry &entry, const QStringList &arguments,
            const std::function<void()> &afterLoop = {});

} // namespace velto
