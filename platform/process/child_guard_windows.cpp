// Windows: the child is created inside a job object that kills it when our last handle closes;
// no console.
#include "child_process.h"

#include "job_object.h"

#include <memory>

namespace velto {

void guardChild(QProcess &process)
{
    // Lives with the modifier, so the extended startup information outlasts CreateProcess.
    auto start = std::make_shared<win::JobStart>(win::ProcessLifetimeJob());
    process.setCreateProcessArgumentsModifier([start](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
        if (LPSTARTUPINFOW extended = start->extend(args->startupInfo)) {
            args->startupInfo = extended;
            args->flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    });
}

bool adoptChild(QProcess &process)
{
    // Already in the job when it joined at creation; a system without that joins it now.
    return process.processId() != 0
        && win::EnsureInJob(win::ProcessLifetimeJob(), static_cast<DWORD>(process.processId())) == ERROR_SUCCESS;
}

} // namespace velto
