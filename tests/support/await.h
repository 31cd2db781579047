#pragma once

#include "await_blocking.h"

namespace velto::test {

// Tests read better with the short name.
template<typename T>
T await(QCoro::Task<T> task)
{
    return awaitBlocking(std::move(task));
}

inline void await(QCoro::Task<void> task)
{
    awaitBlocking(std::move(task));
}

} // namespace velto::test
