#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velto {

// Starts a job on some other thread. The app uses Qt's global pool; a test may hold a job back
// to change the world while the job is pending, then start it.
using JobRunner = std::function<void(std::function<void()> job)>;

inline JobRunner poolRunner()
{
    return [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
}

// Runs `work` through `runner` and resumes the caller on the caller's thread (its event loop)
// with the result, moved and not copied (a server list is megabytes), or with the work's
// exception. The work must own everything it reads and touch no object of the caller's thread:
// the caller may go away meanwhile. Whatever the work still holds when it ends (its moved-in
// inputs) is freed on the worker, not on the caller's thread. After the co_await the caller
// checks that what it worked for still holds (a cancel, a quit, a sign-out may have come).
// In a coroutine, start it in a statement of its own and co_await the task it returns:
//     QCoro::Task<R> making = offThread(std::move(work));  R r = co_await std::move(making);
// GCC 12 destroys the temporaries of a co_await expression twice (a lambda's captures with them).
template<typename Work>
QCoro::Task<std::invoke_result_t<Work &>> offThread(Work work, JobRunner runner = {})
{
    using Result = std::invoke_result_t<Work &>;
    static_assert(!std::is_void_v<Result>, "the work hands a result back");
    struct Shared {
        std::optional<Work> work;
        std::optional<Result> result;
        std::exception_ptr error;
        QPromise<void> done;
    };
    auto shared = std::make_shared<Shared>();
    shared->work.emplace(std::move(work));
    QFuture<void> finished = shared->done.future();
    shared->done.start();
    auto job = [shared] {
        try {
            shared->result.emplace((*shared->work)());
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->work.reset();
        shared->done.finish();
    };
    if (runner)
        runner(std::move(job));
    else
        poolRunner()(std::move(job));
    co_await finished;
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(*shared->result);
}

} // namespace velto
