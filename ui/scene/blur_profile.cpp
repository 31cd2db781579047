#include "blur_profile.h"

#include "banded_image.h"
#include "dither.h"
#include "paint_util.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// e^-x · I0(x) for x >= 0 (Abramowitz & Stegun 9.8.1, 9.8.2; error below 2e-7).
double besselI0Scaled(double x)
{
    if (x <= 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        const double i0 = 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492
                          + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
        return i0 * std::exp(-x);
    }
    const double t = 3.75 / x;
    const double p = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565
                     + t * (0.00916281 + t * (-0.02057706 + t * (0.02635537
                     + t * (-0.01647633 + t * 0.00392377)))))));
    return p / std::sqrt(x);
}

constexpr std::size_t cacheSize = 8;

} // namespace

double blurredDiscCoverage(double radius, double sigma, double rho)
{
    if (radius <= 0)
        return 0.0;
    if (sigma <= 0)
        return rho < radius ? 1.0 : 0.0;
    // Integral over the disc's rings of the Gaussian's angular average (Simpson's rule):
    // ∫0^R r/σ² · exp(-(r-ρ)²/2σ²) · e^-x I0(x) dr with x = rρ/σ².
    const double s2 = sigma * sigma;
    auto f = [&](double r) {
        const double d = r - rho;
        return r / s2 * std::exp(-d * d / (2 * s2)) * besselI0Scaled(r * rho / s2);
    };
    constexpr int n = 256;  // even
    const double h = radius / n;
    double sum = f(0) + f(radius);
    for (int i = 1; i < n; ++i)
        sum += (i % 2 ? 4.0 : 2.0) * f(i * h);
    return paint::clamp01(sum * h / 3.0);
}

std::shared_ptr<const BlurProfile> blurredDisc(double radius, double sigma)
{
    // Most recent first; sizes change only when the window does.
    static std::vector<std::shared_ptr<const BlurProfile>> cache;
    for (std::size_t i = 0; i < cache.size(); ++i) {
        if (cache[i]->radius == radius && cache[i]->sigma == sigma) {
            auto hit = cache[i];
            cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
            cache.insert(cache.begin(), hit);
            return hit;
        }
    }
    auto profile = std::make_shared<BlurProfile>();
    profile->radius = radius;
    profile->sigma = sigma;
    profile->extent = std::max(radius + 3.0 * std::max(sigma, 0.0), 1e-6);
    profile->positions.reserve(blurProfileStops);
    profile->coverage.reserve(blurProfileStops);
    for (int i = 0; i < blurProfileStops; ++i) {
        const double pos = static_cast<double>(i) / (blurProfileStops - 1);
        profile->positions.push_back(pos);
        profile->coverage.push_back(blurredDiscCoverage(radius, sigma, pos * profile->extent));
    }
    cache.insert(cache.begin(), profile);
    if (cache.size() > cacheSize)
        cache.pop_back();
    return profile;
}

QGradientStops blurStops(const BlurProfile &profile, QRgb colour, double alpha)
{
    QGradientStops stops;
    stops.reserve(static_cast<qsizetype>(profile.positions.size()));
    for (std::size_t i = 0; i < profile.positions.size(); ++i)
        stops.append({profile.positions[i], paint::withAlpha(colour, alpha * profile.coverage[i])});
    return stops;
}

// Coverage of a blurred disc per device pixel of its sprite, kept per size.
struct BlurField {
    double radius;
    double sigma;
    qreal dpr;
    double half;  // logical distance from the image's corner to the disc's centre
    int pixels;
    // Rows and columns kept: the upper left quarter when the centre lies on the middle, the rest
    // mirrors it.
    int rows;
    int columns;
    std::vector<float> coverage;

    // Row y, whole, into `line` (`pixels` long).
    void row(int y, float *line) const
    {
        const int kept = y < rows ? y : pixels - 1 - y;
        const float *from = coverage.data() + static_cast<std::size_t>(kept) * static_cast<std::size_t>(columns);
        std::copy_n(from, columns, line);
        std::reverse_copy(from, from + (pixels - columns), line + columns);
    }
};

namespace {

// A field lives as long as a kept sprite was made from it: the halo's breathing makes new levels
// from its field all the time, while the fields of sizes the window no longer has go with their
// last sprite.
std::shared_ptr<const BlurField> field(double radius, double sigma, qreal dpr)
{
    static std::vector<std::weak_ptr<const BlurField>> cache;
    std::erase_if(cache, [](const std::weak_ptr<const BlurField> &f) { return f.expired(); });
    for (const std::weak_ptr<const BlurField> &kept : cache) {
        std::shared_ptr<const BlurField> f = kept.lock();
        if (f->radius == radius && f->sigma == sigma && f->dpr == dpr)
            return f;
    }
    const auto profile = blurredDisc(radius, sigma);
    auto f = std::make_shared<BlurField>(BlurField{radius, sigma, dpr, std::ceil(profile->extent) + 1, 0, 0, 0, {}});
    f->pixels = static_cast<int>(std::ceil(2 * f->half * dpr));
    const double c = f->half * dpr;
    // Row y and row pixels-1-y lie equally far from a centre on the middle line, and so do
    // column x and column pixels-1-x.
    f->rows = 2 * c == f->pixels ? (f->pixels + 1) / 2 : f->pixels;
    f->columns = f->rows;
    f->coverage.resize(static_cast<std::size_t>(f->rows) * static_cast<std::size_t>(f->columns));
    const double extent = profile->extent * dpr;
    const auto last = profile->coverage.size() - 1;
    for (int y = 0; y < f->rows; ++y)
        for (int x = 0; x < f->columns; ++x) {
            // The profile's stops are evenly spaced; between them the gradient is linear.
            const double pos = std::hypot(x + 0.5 - c, y + 0.5 - c) / extent * static_cast<double>(last);
            double v = 0;
            if (pos < static_cast<double>(last)) {
                const auto i = static_cast<std::size_t>(pos);
                const double t = pos - static_cast<double>(i);
                v = profile->coverage[i] * (1 - t) + profile->coverage[i + 1] * t;
            }
            f->coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(f->columns) + static_cast<std::size_t>(x)]
                = static_cast<float>(v);
        }
    cache.push_back(f);
    return f;
}

// Alpha steps of a sprite: rounding the alpha to 1/256 moves no channel by more than half a level.
constexpr double alphaLevels = 256.0;

// The disc at one alpha, premultiplied, with a fixed noise of up to one level added before
// rounding: a wide faint glow rounded plainly shows rings. Renders into `image`'s pixels when it
// has the field's size; `row` holds one unfolded row of the field.
void render(QImage &image, std::vector<float> &row, const BlurField &f, QRgb colour, qreal dpr, int level)
{
    if (image.width() != f.pixels || image.height() != f.pixels)
        image = QImage(f.pixels, f.pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const QColor straight = QColor::fromRgb(colour);
    const float rgb[3] = {float(straight.red()), float(straight.green()), float(straight.blue())};
    const float alpha = static_cast<float>(level / alphaLevels);
    const float *noise = ditherNoise().data();
    row.resize(static_cast<std::size_t>(f.pixels));
    const float *cov = row.data();
    for (int y = 0; y < f.pixels; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        f.row(y, row.data());
        const float *noiseRow = noise + static_cast<std::size_t>(y & (ditherTile - 1)) * ditherTile;
        // In steps of the noise tile's width, branch-free, so that the compiler can vectorise it.
        for (int x0 = 0; x0 < f.pixels; x0 += ditherTile) {
            const int count = std::min(ditherTile, f.pixels - x0);
            for (int j = 0; j < count; ++j) {
                const float a = alpha * cov[x0 + j];
                const float n = noiseRow[j];
                // Rounded by adding a half and truncating: below zero it truncates to 0, as clamped.
                const int A = std::min(static_cast<int>(255 * a + n + 0.5f), 255);
                const int r = std::clamp(static_cast<int>(rgb[0] * a + n + 0.5f), 0, A);
                const int g = std::clamp(static_cast<int>(rgb[1] * a + n + 0.5f), 0, A);
                const int b = std::clamp(static_cast<int>(rgb[2] * a + n + 0.5f), 0, A);
                const QRgb pixel = (QRgb(A) << 24) | (QRgb(r) << 16) | (QRgb(g) << 8) | QRgb(b);
                line[x0 + j] = a > 0 ? pixel : 0;
            }
        }
    }
}

} // namespace

int blurredDiscLevel(double alpha)
{
    return static_cast<int>(std::lround(paint::clamp01(alpha) * alphaLevels));
}

QRectF blurredDiscBounds(QPointF centre, double radius, double sigma)
{
    if (radius <= 0)
        return {};
    // The sprite's corner is `half` from the centre; its side rounds up to whole device pixels.
    const double half = std::ceil(radius + 3.0 * std::max(sigma, 0.0)) + 1;
    return QRectF(centre.x() - half, centre.y() - half, 2 * half + 1, 2 * half + 1);
}

void BlurredDisc::paint(QPainter &painter, QPointF centre, double radius, double sigma, QRgb colour,
                        double alpha)
{
    if (radius <= 0)
        return;
    const int level = blurredDiscLevel(alpha);
    if (level <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (radius != m_radius || sigma != m_sigma || dpr != m_dpr)
        m_field = field(radius, sigma, dpr);
    if (radius != m_radius || sigma != m_sigma || colour != m_colour || dpr != m_dpr || level != m_level) {
        render(m_image, m_row, *m_field, colour, dpr, level);
        m_radius = radius;
        m_sigma = sigma;
        m_colour = colour;
        m_dpr = dpr;
        m_level = level;
    }
    drawImageBanded(painter, centre - QPointF(m_field->half, m_field->half), m_image);
}

} // namespace velto
