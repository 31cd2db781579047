/*
 * Wraps items into left-aligned lines, in order, and centres each one vertically in its line; an
 * empty list gives a zero size.
 */
#include "flow_layout.h"

#include <algorithm>

namespace velto {

Flow flowItems(const std::vector<QSizeF> &sizes, double maxWidth, double spacing, double runSpacing)
{
    Flow flow;
    flow.positions.resize(sizes.size());
    double y = 0;
    double widest = 0;
    size_t lineStart = 0;
    while (lineStart < sizes.size()) {
        // Take items while the next one fits; a line always holds at least one.
        size_t end = lineStart;
        double x = 0;
        double lineHeight = 0;
        while (end < sizes.size()) {
            const double w = sizes[end].width();
            const double next = end == lineStart ? w : x + spacing + w;
            // A line of exactly maxWidth still fits: widths 50, 40 and 30 with spacing 10 and
            // maxWidth 100 break after the second. The first item is taken whatever its width, or
            // an over-wide one would stop the outer loop from advancing.
            if (end > lineStart && next > maxWidth)
                break;
            x = next;
            lineHeight = std::max(lineHeight, sizes[end].height());
            ++end;
        }
        double left = 0;
        for (size_t i = lineStart; i < end; ++i) {
            flow.positions[i] = QPointF(left, y + (lineHeight - sizes[i].height()) / 2);
            left += sizes[i].width() + spacing;
        }
        widest = std::max(widest, x);
        y += lineHeight;
        lineStart = end;
        // Added only between lines, so the total height has no trailing gap.
        if (lineStart < sizes.size())
            y += runSpacing;
    }
    flow.size = QSizeF(widest, y);
    return flow;
}

} // namespace velto
