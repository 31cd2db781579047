/*
 * Lends a paint callback to a global pool thread, blocking until it releases the semaphore its
 * by-reference captures include.
 */
#include "pooled_paint.h"

#include <QSemaphore>
#include <QThreadPool>

namespace velto {

void paintOnPoolThread(const std::function<void()> &paint)
{
    QSemaphore done;
    const bool started = QThreadPool::globalInstance()->tryStart([&] {
        paint();
        done.release();
    });
    if (started)
        done.acquire();
    else
        paint();
}

} // namespace velto
