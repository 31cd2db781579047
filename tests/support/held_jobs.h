#pragma once

#include "off_thread.h"

#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

namespace velto::test {

// A JobRunner that holds the first job back until release(), so that a test can change the world
// while that work is pending; every later job goes to Qt's pool at once. Used on one thread.
class HeldJobs {
public:
    JobRunner runner()
    {
        return [state = m_state](std::function<void()> job) {
            if (!state->held && !state->released)
                state->held = std::move(job);
            else
                QThreadPool::globalInstance()->start(std::move(job));
        };
    }

    bool waiting() const { return bool(m_state->held); }

    // Starts the held job on Qt's pool.
    void release()
    {
        m_state->released = true;
        if (m_state->held)
            QThreadPool::globalInstance()->start(std::exchange(m_state->held, nullptr));
    }

private:
    struct State {
        std::function<void()> held;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace velto::test
