#include "space_painter.h"

#include "banded_image.h"
#include "change_follower.h"
#include "dither.h"
#include "dot.h"
#include "paint_util.h"
#include "rect_union.h"
#include "theme.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velto {

using namespace paint;

namespace {

// Fill and glow change only with the size and the glow's alpha, yet filling the glow over the
// screen is the dearest thing in the scene: the fill with the glow at an alpha is composed once
// and kept until size or alpha changes.
// The glow spans hundreds of pixels with a few dozen levels of red: rounded plainly it shows
// rings, so the composition adds a fixed noise of up to one level before rounding.
// Beyond the glow's radius every pixel is the plain fill, a fifth of a wide window and more:
// only the glow's part of each band of rows is kept, and the rest is drawn plain.
struct Backdrop {
    QSize pixels;
    qreal dpr = 0;
    QSizeF size;
    int level = -1;  // the alpha the bands are composed at
    QRgb plain = 0;
    QImage plainPixel;  // the fill, stretched over the parts without glow
    // A band of rows and the columns the glow reaches in them (in device pixels); its image is a
    // view into `glow`.
    struct Band {
        int top = 0;
        int left = 0;
        QImage image;
    };
    std::vector<Band> bands;
    std::vector<QRgb> glow;
};

// Rows per band: few enough that a band's copy never goes to the raster engine's thread pool.
constexpr int backdropRows = unpooledRows;

// Alpha steps of the composite. The brightest glow channel is 255 × alpha, so rounding the alpha
// to 1/256 moves no channel by more than half a level, and a change of level (a recomposition)
// happens at most 39 times over the whole range.
constexpr double glowLevels = 256.0;

struct GlowCircle {
    double cx;
    double cy;
    double radius;
};

GlowCircle glowCircle(const QSizeF &size, qreal dpr)
{
    const double w = size.width();
    const double h = size.height();
    return {w / 2 * dpr, theme::sceneCenterY * h * dpr, 0.7 * std::sqrt(w * w + h * h) / 2 * dpr};
}

// Lays out the bands for the cache's size: each spans the columns of pixels whose centres may lie
// within the glow's radius in any of its rows.
void layBands(Backdrop &cache)
{
    const GlowCircle c = glowCircle(cache.size, cache.dpr);
    const int width = cache.pixels.width();
    const int height = cache.pixels.height();
    struct Span {
        int top, rows, left, right;
    };
    std::vector<Span> spans;
    std::size_t total = 0;
    for (int top = 0; top < height; top += backdropRows) {
        const int rows = std::min(backdropRows, height - top);
        // The row centre nearest the glow's centre.
        const double nearest = std::clamp(c.cy, top + 0.5, top + rows - 0.5) - c.cy;
        int left = 0, right = -1;
        if (std::abs(nearest) < c.radius) {
            const double reach = std::sqrt(c.radius * c.radius - nearest * nearest);
            left = std::max(0, static_cast<int>(std::floor(c.cx - reach - 0.5)));
            right = std::min(width - 1, static_cast<int>(std::ceil(c.cx + reach - 0.5)));
        }
        spans.push_back({top, rows, left, right});
        if (right >= left)
            total += static_cast<std::size_t>(right - left + 1) * static_cast<std::size_t>(rows);
    }
    cache.bands.clear();
    cache.glow = std::vector<QRgb>(total);
    std::size_t at = 0;
    for (const Span &s : spans) {
        Backdrop::Band band{s.top, s.left, {}};
        const int columns = s.right - s.left + 1;
        if (columns > 0) {
            band.image = QImage(reinterpret_cast<uchar *>(cache.glow.data() + at), columns, s.rows,
                                columns * static_cast<qsizetype>(sizeof(QRgb)), QImage::Format_RGB32);
            at += static_cast<std::size_t>(columns) * static_cast<std::size_t>(s.rows);
        }
        cache.bands.push_back(std::move(band));
    }
}

void compose(Backdrop &cache, double alpha)
{
    const QColor bg = QColor::fromRgba(theme::background);
    const QColor glow = QColor::fromRgba(theme::orange);
    const float x = static_cast<float>(alpha);
    const float b[3] = {float(bg.red()), float(bg.green()), float(bg.blue())};
    const float g[3] = {float(glow.red()), float(glow.green()), float(glow.blue())};
    const QRgb plain = cache.plain;
    const GlowCircle c = glowCircle(cache.size, cache.dpr);
    for (Backdrop::Band &band : cache.bands) {
        for (int row = 0; row < band.image.height(); ++row) {
            auto *line = reinterpret_cast<QRgb *>(band.image.scanLine(row));
            const int y = band.top + row;
            const double dy = y + 0.5 - c.cy;
            for (int j = 0; j < band.image.width(); ++j) {
                // Each pixel's share of the glow: 1 at the centre, 0 from `radius` on.
                const int i = band.left + j;
                const double dx = i + 0.5 - c.cx;
                const float q = c.radius > 0 ? static_cast<float>(std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / c.radius)) : 0.0f;
                if (q <= 0 || x <= 0) {
                    line[j] = plain;
                    continue;
                }
                // The gradient mixes orange at `alpha` into transparent black, colour and alpha
                // alike: at share q its colour is orange × q with alpha × q, laid over the fill.
                const float a = x * q;
                const float n = ditherAt(i, y);
                int ch[3];
                for (int k = 0; k < 3; ++k)
                    ch[k] = std::clamp(static_cast<int>(std::lround(g[k] * q * a + b[k] * (1 - a) + n)), 0, 255);
                line[j] = qRgb(ch[0], ch[1], ch[2]);
            }
        }
    }
}

const Backdrop &backdrop(const QSizeF &size, qreal dpr, double glowAlpha)
{
    static Backdrop cache;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)),
                       static_cast<int>(std::ceil(size.height() * dpr)));
    if (pixels != cache.pixels || dpr != cache.dpr || size != cache.size) {
        cache.pixels = pixels;
        cache.dpr = dpr;
        cache.size = size;
        cache.level = -1;
        cache.plain = QColor::fromRgba(theme::background).rgb();
        cache.plainPixel = QImage(1, 1, QImage::Format_RGB32);
        cache.plainPixel.setPixel(0, 0, cache.plain);
        layBands(cache);
    }
    const int level = static_cast<int>(std::lround(clamp01(glowAlpha) * glowLevels));
    if (level != cache.level) {
        cache.level = level;
        compose(cache, level / glowLevels);
    }
    return cache;
}

// Where and how one star shows at one frame.
struct StarMark {
    QPointF pos;
    QPointF tail;      // the streak's far end; equal to pos for a dot
    double width = 0;  // dot diameter or line width
    bool streak = false;
    QColor colour;
};

struct SkyFrame {
    QPointF centre;
    double reach = 0;  // the distance a star travels from the centre
};

SkyFrame skyFrame(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    return {QPointF(w / 2, theme::sceneCenterY * h), std::sqrt(w * w + h * h) / 2};
}

// Where a star stands; its colour aside, which changes at every frame anyway (it twinkles).
struct StarPlace {
    QPointF pos;
    QPointF tail;  // the streak's far end; equal to pos for a dot
    double width = 0;
    bool streak = false;
    double p = 0;      // share of the travel distance
    double pulse = 0;  // the connected pulse running outward
};

StarPlace starPlace(const Star &s, const SimValues &sim, const SkyFrame &sky)
{
    const double a = sim.connectedLevel;
    const double b = sim.connectingLevel;
    const double d = sky.reach;
    StarPlace place;
    double p = s.start + sim.spin * s.speed;
    p -= std::floor(p);
    place.p = p;
    const double c = std::cos(s.angle);
    const double sn = std::sin(s.angle);
    place.pos = sky.centre + QPointF(c, sn) * (p * d);
    // The pulse only shows when connected; pow is dear enough to skip at 115 stars a frame.
    place.pulse = a > 0 ? std::pow(std::max(0.0, std::sin((sim.time / 1.6 - p * 1.5) * 2 * pi)), 4) : 0.0;
    place.width = s.size * (a * place.pulse * 1.2 + 1);
    const double streak = b * s.speed * (p * d * 0.25 + 6);
    place.streak = streak > 1.5;
    place.tail = place.streak ? place.pos - QPointF(c, sn) * streak : place.pos;
    return place;
}

// The stars' places at the last two moments asked for. A frame's change area reads the frame
// before and the new one, and the frame's paints read the new one again; each place costs a sine,
// a cosine and, connected, a power.
class StarPlaces {
public:
    const std::vector<StarPlace> &at(std::span<const Star> stars, const SimValues &sim, const SkyFrame &sky)
    {
        for (int i = 0; i < 2; ++i) {
            Entry &e = m_entries[i];
            if (e.valid && e.sim.time == sim.time && e.sim.spin == sim.spin
                && e.sim.connectedLevel == sim.connectedLevel && e.sim.connectingLevel == sim.connectingLevel
                && e.sky.centre == sky.centre && e.sky.reach == sky.reach
                && std::ranges::equal(e.stars, stars)) {
                m_older = 1 - i;
                return e.places;
            }
        }
        // The older entry goes: the one just returned may still be in use.
        Entry &e = m_entries[m_older];
        m_older = 1 - m_older;
        e.valid = true;
        e.sim = sim;
        e.sky = sky;
        e.stars.assign(stars.begin(), stars.end());
        e.places.clear();
        for (const Star &star : stars)
            e.places.push_back(starPlace(star, sim, sky));
        return e.places;
    }

private:
    struct Entry {
        bool valid = false;
        SimValues sim;
        SkyFrame sky;
        std::vector<Star> stars;
        std::vector<StarPlace> places;
    };
    Entry m_entries[2];
    int m_older = 0;
};

// One sky is on the screen.
StarPlaces &starPlaces()
{
    static StarPlaces places;
    return places;
}

StarMark starMark(const Star &s, const SimValues &sim, const StarPlace &place)
{
    const double a = sim.connectedLevel;
    const double b = sim.connectingLevel;
    const double fade = std::min(1.0, 4 * place.p);
    const double tw = std::sin((s.speed + 1) * sim.time * 1.7 + s.twinkle);
    const double alpha = clamp01(fade * (tw * 0.45 + 0.55) * (s.speed * 0.7 + 0.3)
                                 + a * place.pulse * 0.5);
    const double mix = clamp01(s.amber ? a * 0.65 + 0.35 : a * 0.7 + b * 0.4);
    StarMark mark;
    mark.pos = place.pos;
    mark.tail = place.tail;
    mark.width = place.width;
    mark.streak = place.streak;
    mark.colour = lerpColour(theme::starWhite, s.amber ? theme::amber : theme::orange, mix);
    mark.colour.setAlphaF(static_cast<float>(alpha));
    return mark;
}

// The pixels a star may touch: its line or dot, the round caps and a pixel of antialiasing.
QRect starBounds(QPointF pos, QPointF tail, double width)
{
    const double grow = width / 2 + 1.5;
    return QRectF(pos, tail).normalized().adjusted(-grow, -grow, grow, grow).toAlignedRect();
}

QRect starBounds(const StarPlace &place)
{
    return starBounds(place.pos, place.tail, place.width);
}

double glowAlpha(const SimValues &sim)
{
    return sim.connectedLevel * 0.1 + 0.05 + sim.connectingLevel * 0.05;
}

int glowLevel(const SimValues &sim)
{
    return static_cast<int>(std::lround(clamp01(glowAlpha(sim)) * glowLevels));
}

// Draws `part` (logical) of the backdrop: band by band, the glow's columns from the band's image
// and the rest stretched from the plain pixel, every piece mapped as the whole screen's image
// would be, so that the edges fall on the same pixels.
void drawBackdropPart(QPainter &painter, const Backdrop &backdrop, const QRectF &part)
{
    const qreal dpr = backdrop.dpr;
    const QRectF pixels(part.topLeft() * dpr, part.size() * dpr);
    const QRectF one(0, 0, 1, 1);
    const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(pixels.top() / backdropRows)));
    for (std::size_t k = first; k < backdrop.bands.size(); ++k) {
        const Backdrop::Band &band = backdrop.bands[k];
        const double top = std::max(pixels.top(), double(band.top));
        const double bottom = std::min(pixels.bottom(), double(band.top + backdropRows));
        if (top >= pixels.bottom())
            break;
        if (bottom <= top)
            continue;
        const double left = std::clamp(double(band.left), pixels.left(), pixels.right());
        const double right = std::clamp(double(band.left + band.image.width()), left, pixels.right());
        // A piece's edge on the part's edge keeps the part's own coordinate, the others lie on
        // whole device pixels.
        auto logical = [dpr](double at, double edge, double logicalEdge) {
            return at == edge ? logicalEdge : at / dpr;
        };
        const double y0 = logical(top, pixels.top(), part.top());
        const double y1 = logical(bottom, pixels.bottom(), part.bottom());
        auto target = [&](double from, double to) {
            const double x0 = logical(from, pixels.left(), part.left());
            return QRectF(x0, y0, logical(to, pixels.right(), part.right()) - x0, y1 - y0);
        };
        if (right > left)
            painter.drawImage(target(left, right), band.image,
                              QRectF(left - band.left, top - band.top, right - left, bottom - top));
        if (left > pixels.left())
            painter.drawImage(target(pixels.left(), left), backdrop.plainPixel, one);
        if (pixels.right() > right)
            painter.drawImage(target(std::max(left, right), pixels.right()), backdrop.plainPixel, one);
    }
}

// `r` grown to whole device pixels. At a fractional pixel ratio a logical edge falls inside a
// device pixel that the screen's clip holds: drawn to the edge, the backdrop would cover that
// pixel only in part and blend the frame before into it, which the layers above then keep.
QRectF onDevicePixels(const QRect &r, qreal dpr)
{
    const double left = std::floor(r.x() * dpr), top = std::floor(r.y() * dpr);
    const double right = std::ceil((r.x() + r.width()) * dpr), bottom = std::ceil((r.y() + r.height()) * dpr);
    return {left / dpr, top / dpr, (right - left) / dpr, (bottom - top) / dpr};
}

// Draws the backdrop where `area` lies. Under a clip that is not one rectangle the raster engine
// fills an image through spans, and hands a fill of about a hundred rows or more to its thread
// pool and waits for it: a whole-screen copy under a frame's scattered region costs more in those
// hand-offs than in copying. Each rectangle is drawn on its own instead, in bands shorter than
// that, a tall one under its own rectangular clip.
void drawBackdrop(QPainter &painter, const Backdrop &backdrop, const QRegion &area)
{
    if (area.isEmpty()) {
        drawBackdropPart(painter, backdrop, QRectF(QPointF(0, 0), QSizeF(backdrop.pixels) / backdrop.dpr));
        return;
    }
    constexpr int pooledRows = 96;
    for (const QRect &r : area) {
        const QRectF part = onDevicePixels(r, backdrop.dpr);
        if (r.height() < pooledRows) {
            drawBackdropPart(painter, backdrop, part);
            continue;
        }
        painter.save();
        painter.setClipRect(part);
        drawBackdropPart(painter, backdrop, part);
        painter.restore();
    }
}

} // namespace

void paintSpace(QPainter &painter, const QSizeF &size, const SimValues &sim,
                std::span<const Star> stars, const QRegion &starFree, const QRegion &area)
{
    const SkyFrame sky = skyFrame(size);

    painter.save();
    // The backdrop's pieces lie on whole device pixels: antialiased, an edge a rounding error off
    // would blend a level of the frame before into them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    drawBackdrop(painter, backdrop(size, dpr, glowAlpha(sim)), area);
    painter.setRenderHint(QPainter::Antialiasing);

    if (!starFree.isEmpty())
        painter.setClipRegion(QRegion(QRectF(QPointF(0, 0), size).toAlignedRect()) - starFree,
                              Qt::IntersectClip);
    // Stars: one pen reused, its colour and width set per star.
    QPen pen(Qt::SolidPattern, 1.0, Qt::SolidLine, Qt::RoundCap);
    // Most frames repaint a small part of the sky (the orb's square, a few stars): a star that
    // lands outside it would still cost the rasteriser its whole shape.
    const QRect within = area.boundingRect();
    const std::vector<StarPlace> &places = starPlaces().at(stars, sim, sky);
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const Star &s = stars[i];
        const StarPlace &place = places[i];
        if (!area.isEmpty()) {
            const QRect bounds = starBounds(place);
            if (!within.intersects(bounds) || !area.intersects(bounds))
                continue;
        }
        const StarMark mark = starMark(s, sim, place);
        if (mark.streak) {
            pen.setColor(mark.colour);
            pen.setWidthF(mark.width);
            painter.setPen(pen);
            painter.drawLine(mark.pos, mark.tail);
        } else {
            fillDot(painter, mark.pos, mark.width / 2, mark.colour);
        }
    }
    painter.restore();
}

QRegion spaceChange(const QSizeF &size, const SimValues &before, const SimValues &now,
                    std::span<const Star> stars, const QRegion &starFree)
{
    const QRect all = QRectF(QPointF(0, 0), size).toAlignedRect();
    if (glowLevel(before) != glowLevel(now))
        return all;
    if (before.time == now.time && before.spin == now.spin && before.connectedLevel == now.connectedLevel
        && before.connectingLevel == now.connectingLevel)
        return {};
    // Every star twinkles, so every star changes: the area is where each stood and stands.
    const SkyFrame sky = skyFrame(size);
    std::vector<QRect> places;
    places.reserve(stars.size() * 2);
    const std::vector<StarPlace> &was = starPlaces().at(stars, before, sky);
    const std::vector<StarPlace> &is = starPlaces().at(stars, now, sky);
    for (std::size_t i = 0; i < stars.size(); ++i) {
        places.push_back(starBounds(was[i]) & all);
        places.push_back(starBounds(is[i]) & all);
    }
    // No star shows inside `starFree`, so nothing there changes with them.
    return unionOfRects(std::move(places)) - starFree;
}

void Space::paint(QPainter &painter, const QSizeF &size, const QRegion &starFree, const QRegion &area) const
{
    paintSpace(painter, size, m_shown, m_stars, starFree, area);
}

Space::Follower *Space::listen(const Sim &sim, const std::vector<Star> &stars, QWidget *surface,
                               std::function<QRegion()> starFree, TickRepaint *repaint)
{
    auto *follower = new Follower(surface, [&sim] { return sim.values(); },
                                  [&stars, surface, starFree = std::move(starFree)](const SimValues &before,
                                                                                    const SimValues &now) {
                                      return spaceChange(QSizeF(surface->size()), before, now, stars,
                                                         starFree ? starFree() : QRegion());
                                  },
                                  repaint);
    QObject::connect(&sim.clock(), &SceneClock::valueChanged, follower, &Follower::follow);
    return follower;
}

} // namespace velto
