// Linux: the child gets SIGKILL when we die (parent-death signal).
#include "child_process.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace velto {

void guardChild(QProcess &process)
{
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls here.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the parent died before the signal was armed
    });
}

bool adoptChild(QProcess &) { return true; }

} // namespace velto
