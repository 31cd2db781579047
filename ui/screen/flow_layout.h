#pragma once

#include <QPointF>
#include <QSizeF>

#include <vector>

namespace velto {

// Items of a wrapping row laid out left to right.
struct Flow {
    std::vector<QPointF> positions;  // top-left of each item
    QSizeF size;                     // widest line by total height
};
Flow flowItems(const std::vector<QSizeF> &sizes, double maxWidth, double spacing, double runSpacing);

} // namespace velto
