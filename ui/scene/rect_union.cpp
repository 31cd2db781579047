#include "rect_union.h"

#include <algorithm>
#include <utility>

namespace velto {

QRegion unionOfRects(std::vector<QRect> rects)
{
    std::erase_if(rects, [](const QRect &r) { return r.isEmpty(); });
    if (rects.empty())
        return {};
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    // Bands begin and end where some rectangle begins or ends.
    std::vector<int> edges;
    edges.reserve(rects.size() * 2);
    for (const QRect &r : rects) {
        edges.push_back(r.top());
        edges.push_back(r.bottom() + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    using Span = std::pair<int, int>;  // columns [first, second)
    std::vector<QRect> bands;          // y-x sorted, as QRegion keeps them
    std::vector<const QRect *> active;
    std::vector<Span> spans;
    std::vector<Span> above;           // the band just above, when it touches this one
    std::size_t aboveFirst = 0;        // its first rectangle in `bands`
    std::size_t next = 0;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int top = edges[e];
        const int bottom = edges[e + 1] - 1;
        while (next < rects.size() && rects[next].top() == top)
            active.push_back(&rects[next++]);
        std::erase_if(active, [top](const QRect *r) { return r->bottom() < top; });
        spans.clear();
        for (const QRect *r : active)
            spans.emplace_back(r->left(), r->right() + 1);
        std::sort(spans.begin(), spans.end());
        // Overlapping or abutting spans become one: a region's band holds no two that touch.
        std::size_t kept = 0;
        for (const Span &s : spans) {
            if (kept > 0 && s.first <= spans[kept - 1].second)
                spans[kept - 1].second = std::max(spans[kept - 1].second, s.second);
            else
                spans[kept++] = s;
        }
        spans.resize(kept);
        if (spans.empty()) {
            above.clear();
            continue;
        }
        if (spans == above) {
            // The same columns as the band above: that band grows down instead.
            for (std::size_t i = aboveFirst; i < bands.size(); ++i)
                bands[i].setBottom(bottom);
            continue;
        }
        aboveFirst = bands.size();
        for (const Span &s : spans)
            bands.emplace_back(QPoint(s.first, top), QPoint(s.second - 1, bottom));
        std::swap(above, spans);
    }
    QRegion region;
    region.setRects(bands.data(), int(bands.size()));
    return region;
}

} // namespace velto
