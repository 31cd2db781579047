#pragma once

#include <QImage>
#include <QPointF>
#include <QRgb>

#include <array>
#include <cmath>
#include <vector>

// A rounded glow steps one level at a time, and each step is a ring all round its centre. The
// mean of each colour channel over rings one pixel wide shows such steps where a single pixel's
// noise does not.
struct RingStep {
    double size = 0;  // the mean of one ring less that of the next; NaN where a ring is empty
    int channel = 0;  // 0 red, 1 green, 2 blue
    int radius = 0;
};

// The largest step between neighbouring rings around `centre`, from radius `from` out to `rings`.
inline RingStep largestRingStep(const QImage &image, QPointF centre, int from, int rings)
{
    std::vector<std::array<double, 3>> sum(size_t(rings), {0, 0, 0});
    std::vector<int> count(size_t(rings), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int r = int(std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()));
            if (r >= rings)
                continue;
            const QRgb px = image.pixel(x, y);
            sum[size_t(r)][0] += qRed(px);
            sum[size_t(r)][1] += qGreen(px);
            sum[size_t(r)][2] += qBlue(px);
            ++count[size_t(r)];
        }
    RingStep largest;
    for (int r = from; r + 1 < rings; ++r)
        for (int k = 0; k < 3; ++k) {
            const double step = sum[size_t(r)][k] / count[size_t(r)] - sum[size_t(r) + 1][k] / count[size_t(r) + 1];
            if (std::isnan(step))
                return {step, k, r};
            if (std::abs(step) > std::abs(largest.size))
                largest = {step, k, r};
        }
    return largest;
}
