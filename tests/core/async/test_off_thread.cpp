#include "await_blocking.h"
#include "off_thread.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velto;

namespace {

// Counts its copies, and remembers on which thread it was destroyed last.
struct Tracked {
    static inline std::atomic<int> copies{0};
    static inline std::atomic<QThread *> destroyedOn{nullptr};
    std::vector<int> payload;
    bool alive = true;

    explicit Tracked(std::vector<int> p) : payload(std::move(p)) {}
    Tracked(const Tracked &other) : payload(other.payload), alive(other.alive) { ++copies; }
    Tracked(Tracked &&other) noexcept : payload(std::move(other.payload)), alive(other.alive) { other.alive = false; }
    Tracked &operator=(const Tracked &) = delete;
    Tracked &operator=(Tracked &&) = delete;
    ~Tracked()
    {
        if (alive)
            destroyedOn = QThread::currentThread();
    }
};

struct Refused : std::runtime_error {
    int code;
    explicit Refused(int c) : std::runtime_error("refused"), code(c) {}
};

} // namespace

class TestOffThread : public QObject {
    Q_OBJECT
private slots:
    // The work runs on another thread; the caller resumes on its own, with the result moved.
    void resultComesBackToTheCallersThread()
    {
        Tracked::copies = 0;
        QThread *const caller = QThread::currentThread();
        std::atomic<QThread *> ranOn{nullptr};
        auto task = [&]() -> QCoro::Task<std::pair<QThread *, Tracked>> {
            auto work = [&ranOn] {
                ranOn = QThread::currentThread();
                return Tracked(std::vector<int>(100000, 7));
            };
            QCoro::Task<Tracked> making = offThread(work);
            Tracked result = co_await std::move(making);
            co_return {QThread::currentThread(), std::move(result)};
        };
        auto [resumedOn, result] = awaitBlocking(task());
        QVERIFY(ranOn.load() != nullptr);
        QVERIFY(ranOn.load() != caller);
        QCOMPARE(resumedOn, caller);
        QCOMPARE(result.payload.size(), size_t(100000));
        QCOMPARE(Tracked::copies.load(), 0);
    }

    // What the work was given and did not hand back is freed on the worker, not on the caller's
    // thread (a server list's records cost milliseconds to free).
    void inputsAreFreedOnTheWorker()
    {
        Tracked::destroyedOn = nullptr;
        Tracked input(std::vector<int>(1000, 1));
        const int size = awaitBlocking(offThread([input = std::move(input)] { return int(input.payload.size()); }));
        QCOMPARE(size, 1000);
        QVERIFY(Tracked::destroyedOn.load() != nullptr);
        QVERIFY(Tracked::destroyedOn.load() != QThread::currentThread());
    }

    // The work's own exception reaches the caller, type and content intact.
    void exceptionReachesTheCaller()
    {
        try {
            awaitBlocking(offThread([]() -> int { throw Refused(42); }));
            QFAIL("no exception");
        } catch (const Refused &error) {
            QCOMPARE(error.code, 42);
        }
    }

    // The caller's event loop keeps running while the work runs: here the work can only end
    // once a timer of the caller's thread has fired.
    void eventLoopRunsMeanwhile()
    {
        auto gate = std::make_shared<std::binary_semaphore>(0);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 3)
                gate->release();
        });
        timer.start();
        const bool ended = awaitBlocking(offThread([gate] { return gate->try_acquire_for(std::chrono::seconds(20)); }));
        QVERIFY(ended);
        QVERIFY(ticks >= 3);
    }

    // A runner decides where and when the job runs; the caller waits for it, however late.
    void runnerHoldsTheJob()
    {
        std::function<void()> held;
        const JobRunner runner = [&held](std::function<void()> job) { held = std::move(job); };
        bool done = false;
        std::string result;
        auto body = [&]() -> QCoro::Task<void> {
            QCoro::Task<std::string> making = offThread([] { return std::string("made"); }, runner);
            result = co_await std::move(making);
            done = true;
        };
        QCoro::Task<void> running = body();
        QTest::qWait(50);
        QVERIFY(held);
        QVERIFY(!done);
        QThreadPool::globalInstance()->start(std::move(held));
        QTRY_VERIFY(done);
        QCOMPARE(result, std::string("made"));
    }
};

QTEST_GUILESS_MAIN(TestOffThread)
#include "test_off_thread.moc"
