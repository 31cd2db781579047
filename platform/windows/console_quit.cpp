/*
 * Turns console control events into a call of one stored quit request. InstallConsoleQuit fills
 * the shared state and registers the handler; the system then runs HandleConsoleEvent on a thread
 * of its own, which is why the state sits behind a mutex. For closing events that thread blocks on
 * an event object until ConsoleQuitFinished sets it or the time runs out.
 */
#include "console_quit.h"

#include <mutex>

namespace velto::win {
namespace {

struct State {
    std::mutex lock;
    std::function<void()> requestQuit;
    DWORD waitMs = 0;
    HANDLE finished = nullptr; // manual reset: every later event returns at once
};

State &state()
{
    static State *const instance = new State; // the handler may run while statics are destroyed
    return *instance;
}

BOOL WINAPI handler(DWORD type)
{
    return HandleConsoleEvent(type);
}

} // namespace

bool InstallConsoleQuit(std::function<void()> requestQuit, DWORD waitMs)
{
    State &s = state();
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        s.requestQuit = std::move(requestQuit);
        s.waitMs = waitMs;
        // A later call keeps the existing event, so a handler already waiting on it is still
        // woken.
        if (!s.finished)
            s.finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!s.finished)
            return false;
    }
    return SetConsoleCtrlHandler(handler, TRUE) != FALSE;
}

BOOL HandleConsoleEvent(DWORD type)
{
    State &s = state();
    // Copied under the lock and used after its release: ConsoleQuitFinished takes the same lock,
    // so holding it through the wait would keep the event from being set until the time ran out.
    std::function<void()> request;
    DWORD waitMs = 0;
    HANDLE finished = nullptr;
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        request = s.requestQuit;
        waitMs = s.waitMs;
        finished = s.finished;
    }
    if (!request)
        return FALSE;
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The process goes on; the event loop quits in its own time.
        request();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request();
        if (finished)
            WaitForSingleObject(finished, waitMs);
        return TRUE;
    default:
        return FALSE;
    }
}

void ConsoleQuitFinished()
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (s.finished)
        SetEvent(s.finished);
}

} // namespace velto::win
