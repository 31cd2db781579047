/*
 * Starts helper processes, waits for them without blocking the event loop, and keeps them from
 * outliving the program. The order is guardChild before the start, then startChild, which adopts
 * the running child, then waitForExit; reapChild ends whatever still runs. runProgram strings
 * these together for a one-off command.
 */
#include "core/child_process.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <memory>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include "platform/windows/job_object.h"
#endif

namespace velto {

// Must run before start(), which is when QProcess applies the modifier.
void guardChild(QProcess &process)
{
#if defined(Q_OS_LINUX)
    // Read before the fork. If the parent dies before prctl, the child has a new parent, getppid()
    // differs and the child exits by itself.
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls here.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the parent died before the signal was armed
    });
#elif defined(Q_OS_WIN)
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
    });
#else
    Q_UNUSED(process);
#endif
}

void adoptChild(QProcess &process)
{
#if defined(Q_OS_WIN)
    if (process.processId() != 0)
        win::BindToProcessLifetime(static_cast<DWORD>(process.processId()));
#else
    Q_UNUSED(process);
#endif
}

QCoro::Task<bool> startChild(QProcess *process, std::chrono::milliseconds deadline)
{
    // Turns null if the process is deleted while the coroutine is suspended, so it is tested
    // before each use of the pointer.
    QPointer<QProcess> guard(process);
    process->start();
    while (guard && process->state() == QProcess::Starting) {
        const auto changed = co_await qCoro(process, &QProcess::stateChanged, deadline);
        if (!changed)
            break;
    }
    if (!guard || process->state() != QProcess::Running)
        co_return false;
    adoptChild(*process);
    co_return true;
}

// True also when the process object was deleted meanwhile; false means the deadline passed and the
// child still runs, since nothing is killed here.
QCoro::Task<bool> waitForExit(QProcess *process, std::chrono::milliseconds deadline)
{
    QPointer<QProcess> guard(process);
    // A fixed end time, so a state change does not renew the wait: of 5000 ms, a change after 1200
    // leaves 3800.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (guard && process->state() != QProcess::NotRunning) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const auto changed = co_await qCoro(process, &QProcess::stateChanged, left);
        if (!changed)
            break;
    }
    co_return !guard || process->state() == QProcess::NotRunning;
}

// Blocks the calling thread for up to a second after the kill.
void reapChild(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(1000);
}

QCoro::Task<RunResult> runProgram(QString program, QStringList arguments, std::chrono::milliseconds deadline,
                                  bool captureOutput)
{
    auto process = std::make_unique<QProcess>();
    // Declared after the process, so destroyed before it: each co_return, early or not, kills a
    // child that still runs.
    struct Reaper {
        QProcess *process;
        ~Reaper() { reapChild(*process); }
    } reaper{process.get()};

    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!captureOutput)
        process->setStandardOutputFile(QProcess::nullDevice());
    guardChild(*process);

    RunResult result;
    // Start and exit each get the full deadline, so 5 s can become nearly 10 s.
    result.started = co_await startChild(process.get(), deadline);
    if (!result.started)
        co_return result;
    result.finished = co_await waitForExit(process.get(), deadline);
    if (!result.finished)
        co_return result;
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = process->exitCode();
    if (captureOutput)
        result.output = process->readAllStandardOutput().left(4096);
    co_return result;
}

} // namespace velto
