#include "debug_console.h"

#include "check.h"
#include "child_process.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>

using velto::win::ConsoleSource;

namespace {

bool stdoutIsConsole()
{
    // A write-only console handle refuses GetConsoleMode; its file type still tells.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

// Child's exit code: what PrepareConsole gave, plus 10 when stdout then writes to a console.
int childMain(bool debugger)
{
    const ConsoleSource source = velto::win::PrepareConsole(debugger);
    const bool console = stdoutIsConsole();
    if (console)
        std::printf("visible on the console\n");
    return static_cast<int>(source) + (console ? 10 : 0);
}

void withoutConsoleOrDebuggerNothingHappens()
{
    // DETACHED_PROCESS: started like a GUI program from a program without a console.
    const check::ChildResult child = check::runSelf(L"--prepare 0", DETACHED_PROCESS);
    CHECK(child.started);
    CHECK_EQ(child.exitCode, DWORD(ConsoleSource::None));
}

void underADebuggerANewConsoleTakesTheOutput()
{
    const check::ChildResult child = check::runSelf(L"--prepare 1", DETACHED_PROCESS);
    CHECK(child.started);
    CHECK_EQ(child.exitCode, DWORD(10 + int(ConsoleSource::Allocated)));
    // The output went to the new console, not to the pipe the child was started with.
    CHECK(child.output.empty());
}

void fromAConsoleTheParentsIsBorrowed()
{
    // The middle process owns a console; its detached child attaches to it instead of making one.
    const check::ChildResult middle = check::runSelf(L"--middle", CREATE_NEW_CONSOLE);
    CHECK(middle.started);
    // The grandchild's stdout is the test's pipe, so only the source is seen: borrowed, not made.
    CHECK_EQ(middle.exitCode, DWORD(ConsoleSource::Parent));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--prepare") == 0)
        return childMain(std::strcmp(argv[2], "1") == 0);
    if (argc > 1 && std::strcmp(argv[1], "--middle") == 0) {
        // Even with a debugger claimed, a borrowed console means no new one.
        const check::ChildResult child = check::runSelf(L"--prepare 1", DETACHED_PROCESS);
        return child.started ? static_cast<int>(child.exitCode) : 99;
    }
    return check::runAll("test_win_console", {
        {"withoutConsoleOrDebuggerNothingHappens", withoutConsoleOrDebuggerNothingHappens},
        {"underADebuggerANewConsoleTakesTheOutput", underADebuggerANewConsoleTakesTheOutput},
        {"fromAConsoleTheParentsIsBorrowed", fromAConsoleTheParentsIsBorrowed},
    });
}
