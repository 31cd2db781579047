#pragma once

// Console events that end the program (Ctrl+C, Ctrl+Break, closing the console, logoff,
// shutdown) become a request to quit, so that the proxy is given back as on a normal close. The
// system ends the process once the handler returns from a close, logoff or shutdown event, so
// for those the handler waits until the quit path says it is done, or at most `waitMs`.

#include <windows.h>

#include <functional>

namespace velto::win {

// Registers the handler (once per process; a later call replaces `requestQuit` and `waitMs`).
// `requestQuit` runs on the handler's thread and must only hand the request on.
bool InstallConsoleQuit(std::function<void()> requestQuit, DWORD waitMs);

// What the registered handler does with one event: TRUE when it took the event.
BOOL HandleConsoleEvent(DWORD type);

// The quit path has finished: a waiting handler returns.
void ConsoleQuitFinished();

} // namespace velto::win
