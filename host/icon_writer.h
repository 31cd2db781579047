#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace velto {

// The sizes of the program's icon group, smallest first.
inline const QList<int> kIconSizes{16, 24, 32, 48, 64, 128, 256};

// A Windows icon file with one 32-bit image per size, scaled smoothly from `source`: device-
// independent bitmaps below 256 (every Windows version reads them), PNG at 256. Empty when the
// source is null.
QByteArray makeIcoFile(const QImage &source, const QList<int> &sizes = kIconSizes);

// `source` as a square ARGB image of `size` pixels.
QImage iconImage(const QImage &source, int size);

} // namespace velto
