#include "child_process.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace velto {

namespace {

// What a coroutine awaits instead of a QProcess signal: QCoro binds the QPrivateSignal argument of
// started/stateChanged to a null reference, and resumes through a queued call on the emitter.
class Relay : public QObject {
    Q_OBJECT
signals:
    void fired();
};

} // namespace

QCoro::Task<bool> startChild(QProcess *process, std::chrono::milliseconds deadline)
{
    QPointer<QProcess> guard(process);
    Relay relay;
    bool started = false;
    QObject::connect(process, &QProcess::started, &relay, [&relay, &started] {
        started = true;
        emit relay.fired();
    });
    QObject::connect(process, &QProcess::errorOccurred, &relay, [&relay] { emit relay.fired(); });
    process->start();
    if (process->state() == QProcess::Starting)
        co_await qCoro(&relay, &Relay::fired, deadline);
    if (!guard)
        co_return false;
    // A child that started and already exited has still started: its exit is the caller's news.
    if (process->state() == QProcess::Running)
        adoptChild(*process);
    co_return started || process->state() == QProcess::Running;
}

QCoro::Task<bool> waitForExit(QProcess *process, std::chrono::milliseconds deadline)
{
    QPointer<QProcess> guard(process);
    if (process->state() == QProcess::NotRunning)
        co_return true;
    // The relay, not the process, carries the wake-up: an exit watcher may deleteLater() the
    // process on the same signal, and a wake-up queued on a deleted object is dropped.
    Relay relay;
    QObject::connect(process, &QProcess::finished, &relay, &Relay::fired);
    co_await qCoro(&relay, &Relay::fired, deadline);
    co_return !guard || process->state() == QProcess::NotRunning;
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration)
{
    Relay relay;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &relay, &Relay::fired);
    timer.start(duration);
    co_await qCoro(&relay, &Relay::fired);
}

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

#include "child_process.moc"
