#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace velto {

// Ties a child to this process's life: on Linux the child gets SIGKILL when we die (parent-death
// signal), on Windows it joins a job object that kills it when our last handle closes. Call
// before start(); on Windows also adoptChild() once it runs. Children get no console window.
void guardChild(QProcess &process);
void adoptChild(QProcess &process);

// Starts the process and waits until it runs or fails, at most `deadline` (QCoro's own start()
// would wait its whole timeout for a program that is missing). True when it started, even if it
// has exited again since.
QCoro::Task<bool> startChild(QProcess *process, std::chrono::milliseconds deadline);

// Waits until the process has exited, at most `deadline`. True when it has (or was never running).
QCoro::Task<bool> waitForExit(QProcess *process, std::chrono::milliseconds deadline);

// Resumes after `duration`. QCoro 0.8's own sleepFor awaits its timer through a class that its
// Windows DLL does not export, so that a program using it does not link there.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration);

// Kills a child that still runs and waits briefly for it, so that destroying the QProcess neither
// blocks nor complains.
void reapChild(QProcess &process);

struct RunResult {
    bool started = false;
    bool finished = false; // within the deadline
    int exitCode = -1;
    bool crashed = false;
    QByteArray output;     // standard output, when asked for; standard error is discarded
};

// Runs a program (an absolute path; no shell) to completion within `deadline`, without blocking
// the event loop. A program still running at the deadline is killed.
QCoro::Task<RunResult> runProgram(QString program, QStringList arguments, std::chrono::milliseconds deadline,
                                  bool captureOutput = false);

} // namespace velto
