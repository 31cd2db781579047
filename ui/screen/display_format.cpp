#include "display_format.h"

#include <algorithm>
#include <cstdint>

namespace velto {

namespace {

QString pad2(qint64 v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString formatElapsed(std::chrono::microseconds elapsed)
{
    const qint64 u = std::max<qint64>(0, elapsed.count());
    const qint64 h = u / 3'600'000'000LL;
    const qint64 m = (u / 60'000'000LL) % 60;
    const qint64 s = (u / 1'000'000LL) % 60;
    QString text;
    if (h >= 1)
        text = pad2(h) + QLatin1Char(':');
    return text + pad2(m) + QLatin1Char(':') + pad2(s);
}
QString formatBytesIsolated(qint64 bytes)
{
    // Left-to-right isolates: without them the bidi rules pull the second number into the Persian
    // word's run, and "13.7 GB از 50.0 GB" shows as "13.7 GB 50.0 از GB".
    return QChar(0x2066) + formatBytes(bytes) + QChar(0x2069);
}

QString formatBytes(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = double(bytes);
    int i = 0;
    while (v >= 1024 && i < 4) {
        v /= 1024;
        ++i;
    }
    const QString unit = QLatin1Char(' ') + QLatin1String(units[i]);
    if (bytes < 0)  // below 1024, so a whole number as it stands
        return QString::number(v, 'f', 0) + unit;
    // v is the double of `bytes` divided by 2^(10 i) exactly, so round from that exact fraction:
    // to nearest, and up on a tie.
    const auto m = static_cast<std::uint64_t>(double(bytes));
    const int shift = 10 * i;
    const std::uint64_t one = std::uint64_t(1) << shift;
    std::uint64_t whole = m >> shift;
    const std::uint64_t frac = m & (one - 1);
    if (i < 2) {
        if (shift > 0 && frac * 2 >= one)
            ++whole;
        return QString::number(whole) + unit;
    }
    const std::uint64_t scaled = frac * 10;
    std::uint64_t tenths = scaled >> shift;
    if ((scaled & (one - 1)) * 2 >= one)
        ++tenths;
    if (tenths == 10) {
        ++whole;
        tenths = 0;
    }
    return QString::number(whole) + QLatin1Char('.') + QString::number(tenths) + unit;
}

} // namespace velto
