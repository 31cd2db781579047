// Windows: the child joins a job object that kills it when our last handle closes; no console.
#include "child_process.h"

#include "job_object.h"

namespace velto {

void guardChild(QProcess &process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
    });
}

void adoptChild(QProcess &process)
{
    if (process.processId() != 0)
        win::BindToProcessLifetime(static_cast<DWORD>(process.processId()));
}

} // namespace velto
