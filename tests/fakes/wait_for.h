#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

namespace velto::test {

// QCoro::waitFor never returns when the task throws (its loop is only quit on success); this one
// rethrows the task's exception instead.
inline QCoro::Task<> captureFailure(QCoro::Task<> task, std::exception_ptr &failure)
{
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
}

inline void waitOrThrow(QCoro::Task<> task)
{
    std::exception_ptr failure;
    QCoro::waitFor(captureFailure(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace velto::test
