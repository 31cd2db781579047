#pragma once

#include "core_version.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace velto {

inline constexpr std::chrono::milliseconds kVersionDeadline{5000};

// Asks the core at corePath for its version (`<core> version`). An answer, readable or not, is
// remembered for that file until its size or modification time changes. nullopt when the answer
// cannot be read, or none came within the deadline (then it is asked again next time).
QCoro::Task<std::optional<CoreVersion>> queryCoreVersion(QString corePath,
                                                         std::chrono::milliseconds deadline = kVersionDeadline);

} // namespace velto
