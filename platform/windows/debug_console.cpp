#include "debug_console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace velto::win {
namespace {

void reopenOnConsole(FILE *stream, int descriptor)
{
    if (std::freopen("CONOUT$", "w", stream)) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
        return;
    }
    // Fall back to wherever standard output leads.
    _dup2(_fileno(stdout), descriptor);
}

} // namespace

bool AttachDebugConsole()
{
    if (!AllocConsole())
        return false;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    // The C++ streams keep error flags from writes before the console existed.
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
    return true;
}

ConsoleSource PrepareConsole(bool debuggerPresent)
{
    // Standard handles that the parent redirected stay as they are.
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        return ConsoleSource::Parent;
    if (debuggerPresent && AttachDebugConsole())
        return ConsoleSource::Allocated;
    return ConsoleSource::None;
}

} // namespace velto::win
