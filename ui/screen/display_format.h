#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

namespace velto {

// Time connected as "mm:ss", or "h:mm:ss" from the first hour on; a negative time shows as zero.
QString formatElapsed(std::chrono::microseconds elapsed);
// A byte count in binary units: whole bytes and KB, one decimal from MB up.
QString formatBytes(qint64 bytes);
// formatBytes() as a left-to-right island inside Persian text.
QString formatBytesIsolated(qint64 bytes);

} // namespace velto
