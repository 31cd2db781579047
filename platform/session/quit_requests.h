#pragma once

#include <functional>

namespace velto {

// Requests to end the program become a normal quit, so that the path that closing the window
// takes (the proxy given back, the core stopped) runs for them too: SIGTERM, SIGINT and SIGHUP on
// Linux; Ctrl+C, Ctrl+Break, closing the console, logoff and shutdown through the console on
// Windows. Call once, with the application object in place.
//
// `finishNow` is for the end of the Windows session, after which the system may end the process
// at any moment: it runs the quit path to its end before the session-end message returns.
void quitOnRequest(std::function<void()> finishNow);

// Windows: a closing console waits (a few seconds at most) for this before the system ends the
// process. Call when the quit path has done its work. Elsewhere it does nothing.
void quitPathFinished();

} // namespace velto
