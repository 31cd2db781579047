#pragma once

#include <QRect>
#include <QRegion>

#include <vector>

namespace velto {

// The region covered by `rects`, built in one sweep down the rows. Joining a hundred small
// rectangles one region at a time costs an allocation and a merge each; the sweep sorts them
// once and hands the region its bands whole.
QRegion unionOfRects(std::vector<QRect> rects);

} // namespace velto
