#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace velto {

// Runs a task to its end in a nested event loop and returns its result or rethrows its error.
// QCoro 0.8's waitFor never returns when the task throws.
template<typename T>
T awaitBlocking(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto run = [](QCoro::Task<T> inner, std::optional<T> &out, std::exception_ptr &failure, bool &finished,
                  QEventLoop &events) -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(inner));
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        events.quit();
    };
    auto runner = run(std::move(task), result, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitBlocking(QCoro::Task<void> task)
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto run = [](QCoro::Task<void> inner, std::exception_ptr &failure, bool &finished,
                  QEventLoop &events) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        events.quit();
    };
    auto runner = run(std::move(task), error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace velto
