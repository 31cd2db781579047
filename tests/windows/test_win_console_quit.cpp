#include "console_quit.h"

#include "check.h"

#include <windows.h>

#include <atomic>
#include <thread>

using velto::win::HandleConsoleEvent;

namespace {

std::atomic<int> requests{0};

void nothingBeforeInstall()
{
    // Without a handler of ours the system's default (ending the process) stays.
    CHECK(!HandleConsoleEvent(CTRL_C_EVENT));
    CHECK_EQ(requests.load(), 0);
}

// Every event that ends a console program asks for a quit; the ones after which the system ends
// the process wait for the quit path, at most the given time.
void eventsAskForAQuit()
{
    CHECK(velto::win::InstallConsoleQuit([] { ++requests; }, 300));
    for (const DWORD type : {DWORD(CTRL_C_EVENT), DWORD(CTRL_BREAK_EVENT)}) {
        const int before = requests;
        CHECK(HandleConsoleEvent(type));
        CHECK_EQ(requests.load(), before + 1);
    }
    // Nobody finishes: the handler still returns, after its wait.
    CHECK(HandleConsoleEvent(CTRL_CLOSE_EVENT));
    CHECK_EQ(requests.load(), 3);
    CHECK(!HandleConsoleEvent(0x7fff));
    CHECK_EQ(requests.load(), 3);
}

void closeWaitsForTheQuitPath()
{
    std::atomic<bool> finished{false};
    // The quit path runs elsewhere (the event loop) and says when it is done.
    CHECK(velto::win::InstallConsoleQuit([&finished] {
        ++requests;
        std::thread([&finished] {
            Sleep(100);
            finished = true;
            velto::win::ConsoleQuitFinished();
        }).detach();
    }, 20000));
    for (const DWORD type : {DWORD(CTRL_CLOSE_EVENT), DWORD(CTRL_LOGOFF_EVENT), DWORD(CTRL_SHUTDOWN_EVENT)}) {
        CHECK(HandleConsoleEvent(type));
        CHECK(finished.load());
    }
    Sleep(200); // the detached helpers of the later events end before the process does
}

} // namespace

int main()
{
    return check::runAll("test_win_console_quit", {
        {"nothingBeforeInstall", nothingBeforeInstall},
        {"eventsAskForAQuit", eventsAskForAQuit},
        {"closeWaitsForTheQuitPath", closeWaitsForTheQuitPath},
    });
}
