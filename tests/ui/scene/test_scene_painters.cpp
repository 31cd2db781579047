#include "animation_controller.h"
#include "astro_painter.h"
#include "orb_painter.h"
#include "dot.h"
#include "frame_ticker.h"
#include "ring.h"
#include "space_painter.h"
#include "ring_steps.h"
#include "tick_repaint.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace velto;

namespace {

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage space(QSize size, const SimValues &sim, std::span<const Star> stars)
{
    QImage image = blank(size.width(), size.height());
    QPainter p(&image);
    paintSpace(p, size, sim, stars);
    return image;
}

// The orb's 260 box drawn in the middle of a 600 × 600 image, so that what spills over shows.
QImage orb(const SimValues &sim, double flash)
{
    QImage image = blank(600, 600);
    QPainter p(&image);
    p.translate(170, 170);
    paintOrb(p, QSizeF(260, 260), sim, flash);
    return image;
}

// A 1280 × 720 screen inside a margin of 200, so that the way in beyond the corner shows.
constexpr int margin = 200;
const QSizeF screen(1280, 720);
const QPointF orbCenter(640, 0.46 * 720);
constexpr double orbRadius = 0.36 * 260;

QImage astro(double value, double time)
{
    QImage image = blank(1280 + 2 * margin, 720 + 2 * margin);
    QPainter p(&image);
    p.translate(margin, margin);
    paintAstro(p, screen, SimValues{time, 0, 0, 1}, value, orbCenter, orbRadius);
    return image;
}

QColor over(QColor top, double alpha, QColor bottom)
{
    auto mix = [alpha](int t, int b) { return int(std::lround(t * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(QColor a, QColor e)
{
    return QStringLiteral("got %1 expected %2").arg(a.name(QColor::HexArgb), e.name(QColor::HexArgb));
}

// Two pictures of the same shapes, ours and the painter's own: the ink (alpha summed) of each, and
// the largest difference of a pixel's alpha, or of any of its channels.
struct InkComparison {
    qint64 ours = 0;
    qint64 reference = 0;
    int worst = 0;
};

InkComparison compareInk(const QImage &ours, const QImage &reference, bool alphaOnly)
{
    InkComparison c;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = reference.pixel(x, y);
            c.ours += qAlpha(a);
            c.reference += qAlpha(b);
            c.worst = std::max(c.worst, std::abs(qAlpha(a) - qAlpha(b)));
            if (!alphaOnly)
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)})
                    c.worst = std::max(c.worst, std::abs(d));
        }
    return c;
}

int difference(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
           + std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
}

// One frame of the three painters, as the screen stacks them.
struct Scene {
    SimValues sim;
    double flash = 0;
    double astro = 0;
};

// The screen at one frame; inside `clip` only (transparent elsewhere) when it is not empty.
QImage stack(const Scene &scene, std::span<const Star> stars, const QRectF &box, const QRegion &clip,
             const QRegion &starFree = {})
{
    QImage image = blank(int(screen.width()), int(screen.height()));
    QPainter p(&image);
    if (!clip.isEmpty())
        p.setClipRegion(clip);
    paintSpace(p, screen, scene.sim, stars, starFree, clip);
    paintAstro(p, screen, scene.sim, scene.astro, orbCenter, orbRadius);
    p.translate(box.topLeft());
    paintOrb(p, box.size(), scene.sim, scene.flash);
    return image;
}

// Counts its repaints.
class Surface : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

Q_DECLARE_METATYPE(Scene)

class TestScenePainters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backgroundAndGlow_data()
    {
        QTest::addColumn<double>("connecting");
        QTest::addColumn<double>("connected");
        QTest::addColumn<double>("glowAlpha");
        QTest::newRow("idle") << 0.0 << 0.0 << 0.05;
        QTest::newRow("connecting") << 1.0 << 0.0 << 0.10;
        QTest::newRow("connected") << 0.0 << 1.0 << 0.15;
        QTest::newRow("both") << 1.0 << 1.0 << 0.20;
    }

    void backgroundAndGlow()
    {
        QFETCH(double, connecting);
        QFETCH(double, connected);
        QFETCH(double, glowAlpha);
        const QImage image = space(QSize(1280, 720), SimValues{3, 1, connecting, connected}, {});
        QCOMPARE(image.pixel(0, 0), 0xFF050507u);  // corners lie beyond the glow
        QCOMPARE(image.pixel(1279, 719), 0xFF050507u);
        const QColor centre = image.pixelColor(640, 331);
        const QColor expected = over(QColor(0xFF, 0x7A, 0x1A), glowAlpha, QColor(5, 5, 7));
        QVERIFY2(near(centre, expected, 2), qPrintable(describe(centre, expected)));
        // Half way out, the glow has dimmed in both alpha and colour (a plain mix of the ends).
        const QColor half = image.pixelColor(640 + int(0.35 * std::hypot(640, 360)), 331);
        const QColor halfExpected = over(QColor(0x80, 0x3D, 0x0D), glowAlpha / 2, QColor(5, 5, 7));
        QVERIFY2(near(half, halfExpected, 2), qPrintable(describe(half, halfExpected)));
    }

    void glowShowsNoRings()
    {
        // Rounded plainly, the faint wide glow steps one level at a time, and each step is a ring
        // all round the centre. Averaged over rings one pixel wide, a dithered glow falls smoothly.
        const QImage image = space(QSize(1280, 720), SimValues{3, 1, 0, 0}, {});
        const QPointF c(640, 0.46 * 720);
        const RingStep step = largestRingStep(image, c, 40, 500);
        QVERIFY2(std::abs(step.size) < 0.3, qPrintable(QStringLiteral("channel %1 steps by %2 at radius %3")
                                                           .arg(step.channel).arg(step.size).arg(step.radius)));
    }

    void connectingDrawsStreaksIdleDrawsDots()
    {
        // One star straight right of the centre, half way out, at full twinkle.
        const Star star{0.0, 0.5, 1.0, 2.0, std::numbers::pi / 2, false};
        const QSize size(1280, 720);
        const double d = std::hypot(1280.0, 720.0) / 2;
        const QPoint at(int(640 + 0.5 * d), 331);
        const QPoint behind(at.x() - 50, 331);  // on the way back toward the centre

        for (double b : {0.0, 1.0}) {
            const SimValues sim{0, 0, b, 0};
            const QImage with = space(size, sim, std::span(&star, 1));
            const QImage without = space(size, sim, {});
            QVERIFY(difference(with.pixel(at), without.pixel(at)) > 200);
            if (b == 0) {
                QCOMPARE(with.pixel(behind), without.pixel(behind));
                QCOMPARE(with.pixel(at.x() + 4, 331), without.pixel(at.x() + 4, 331));
                // A white dot, mostly covering the pixel.
                const QColor dot = with.pixelColor(at);
                QVERIFY2(near(dot, QColor(0xEF, 0xE6, 0xDE), 20), qPrintable(dot.name()));
            } else {
                const QColor streak = with.pixelColor(behind);
                const QColor expected(0xF5, 0xBB, 0x90);  // 40 % of the way to the orange
                QVERIFY2(near(streak, expected, 3), qPrintable(describe(streak, expected)));
                // The streak runs toward the centre only.
                QCOMPARE(with.pixel(at.x() + 4, 331), without.pixel(at.x() + 4, 331));
            }
        }
    }

    void orbCore_data()
    {
        QTest::addColumn<double>("connected");
        QTest::addColumn<QColor>("expected");
        // The centre lies a quarter of the way from the gradient's centre to its radius.
        QTest::newRow("idle") << 0.0 << QColor(34, 24, 17);
        QTest::newRow("connected") << 1.0 << QColor(222, 113, 32);
        QTest::newRow("half") << 0.5 << QColor(128, 68, 24);
    }

    void orbCore()
    {
        QFETCH(double, connected);
        QFETCH(QColor, expected);
        const QImage image = orb(SimValues{2, 0, 0, connected}, 0);
        const QColor centre = image.pixelColor(300, 300);
        QVERIFY2(near(centre, expected, 3), qPrintable(describe(centre, expected)));
        QCOMPARE(centre.alpha(), 255);
    }

    void flashRingOnlyWhileRunning()
    {
        const SimValues sim{2, 0, 0, 0};
        const QImage before = orb(sim, 0);
        QCOMPARE(orb(sim, 1), before);
        const QImage running = orb(sim, 0.5);
        // Radius r + 0.45 W = 93.6 + 117 from the centre, width 3, amber at 45 %.
        const QPoint ring(300 + 210, 300);
        QVERIFY(difference(running.pixel(ring), before.pixel(ring)) > 100);
        const QColor c = QColor::fromRgba(qUnpremultiply(running.pixel(ring)));
        QVERIFY2(c.red() > 240 && c.green() > 150, qPrintable(c.name()));
        // Only the ring differs: well inside it nothing changed.
        QCOMPARE(running.pixel(300 + 150, 300), before.pixel(300 + 150, 300));
    }

    void ringMatchesThePaintersOwnStroke_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");  // the painter's scale (a device pixel ratio)
        QTest::newRow("ripple") << 150.3 << 2.0 << 1.0;
        QTest::newRow("flash start") << 93.6 << 4.9 << 1.0;
        QTest::newRow("thin") << 40.0 << 1.0 << 1.0;
        QTest::newRow("high dpi") << 120.25 << 2.0 << 1.5;
    }

    void ringMatchesThePaintersOwnStroke()
    {
        QFETCH(double, radius);
        QFETCH(double, width);
        QFETCH(double, scale);
        const QColor colour(255, 122, 26, 200);
        const QPointF centre(200.4, 199.7);
        auto render = [&](bool own) {
            QImage image = blank(int(400 * scale), int(400 * scale));
            image.setDevicePixelRatio(scale);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            if (own) {
                strokeCircle(p, centre, radius, width, colour);
            } else {
                p.setPen(QPen(colour, width));
                p.drawEllipse(centre, radius, radius);
            }
            return image;
        };
        // The ink is the ring's area at the colour's alpha, and no pixel is far from the
        // painter's own stroke (whose edge coverage runs a little light).
        const auto [inkOurs, inkReference, worst] = compareInk(render(true), render(false), true);
        const double area = 2 * std::numbers::pi * radius * width * scale * scale;
        QVERIFY2(std::abs(inkOurs / 200.0 - area) < area / 100,
                 qPrintable(QStringLiteral("%1 vs %2").arg(inkOurs / 200.0).arg(area)));
        QVERIFY(std::abs(inkOurs - inkReference) < inkReference / 6);
        QVERIFY2(worst < 110, qPrintable(QString::number(worst)));
    }

    void dotMatchesThePaintersOwnEllipse_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("scale");  // the painter's scale (a device pixel ratio)
        QTest::addColumn<QColor>("colour");
        QTest::newRow("faint small star") << 0.3 << 1.0 << QColor(239, 230, 222, 90);
        QTest::newRow("star") << 0.75 << 1.0 << QColor(239, 230, 222, 200);
        QTest::newRow("large star") << 1.05 << 1.0 << QColor(255, 190, 80, 255);
        QTest::newRow("pulsing star") << 2.3 << 1.0 << QColor(255, 150, 60, 180);
        QTest::newRow("orb's white dot") << 4.2 << 1.0 << QColor(255, 255, 255, 230);
        QTest::newRow("star at 125 %") << 0.75 << 1.25 << QColor(239, 230, 222, 200);
        QTest::newRow("dot at 150 %") << 4.2 << 1.5 << QColor(255, 190, 80, 120);
        QTest::newRow("dot at 200 %") << 2.3 << 2.0 << QColor(255, 255, 255, 255);
        QTest::newRow("orb's white dot at 200 %") << 4.2 << 2.0 << QColor(255, 255, 255, 230);
        QTest::newRow("larger than a dot, at 200 %") << 6.0 << 2.0 << QColor(255, 190, 80, 255);
    }

    void dotMatchesThePaintersOwnEllipse()
    {
        QFETCH(double, radius);
        QFETCH(double, scale);
        QFETCH(QColor, colour);
        // At many places within a pixel: the ink is the disc's area at the colour's alpha, as the
        // painter's own, and no pixel is far from it.
        auto render = [&](bool own) {
            QImage image = blank(int(240 * scale), int(240 * scale));
            image.setDevicePixelRatio(scale);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            for (int i = 0; i < 100; ++i) {
                const QPointF centre(12 + 22 * (i % 10) + 0.097 * i, 12 + 22 * (i / 10) + 0.061 * i);
                if (own)
                    fillDot(p, centre, radius, colour);
                else
                    p.drawEllipse(centre, radius, radius);
            }
            return image;
        };
        const auto [inkOurs, inkReference, worst] = compareInk(render(true), render(false), false);
        const double ink = 100 * std::numbers::pi * radius * radius * scale * scale * colour.alpha();
        // The painter's own edges run light: up to a tenth less ink on a star of radius 1.
        QVERIFY2(std::abs(inkOurs - ink) < ink / 50 + 100, qPrintable(QStringLiteral("%1 vs %2").arg(inkOurs).arg(ink)));
        QVERIFY(std::abs(inkReference - ink) < ink * 0.12);
        QVERIFY2(worst <= 26, qPrintable(QString::number(worst)));
    }

    void rimBrightestHalfWayRoundFromItsTurn()
    {
        // Idle: the rim turns at 0.7 rad/s; its opaque amber lies half a turn past the angle.
        const double t = 1.0;
        const double bright = 0.7 * t + std::numbers::pi;
        const QImage image = orb(SimValues{t, 0, 0, 0}, 0);
        auto at = [&](double angle) {
            const double r = 0.36 * 260;
            return QColor::fromRgba(qUnpremultiply(image.pixel(
                int(300 + r * std::cos(angle)), int(300 + r * std::sin(angle)))));
        };
        QVERIFY2(at(bright).green() > 150, qPrintable(at(bright).name()));
        QVERIFY2(at(bright - std::numbers::pi).green() < 90, qPrintable(at(bright - std::numbers::pi).name()));
    }

    void noStarInsideTheTextBoxes()
    {
        // Where the text boxes stand, the backdrop is its fill and glow alone; elsewhere the
        // stars still show.
        const auto stars = makeStars();
        const SimValues sim{3.0, 0.9, 0, 0};
        const QRegion boxes = QRegion(200, 400, 880, 200) + QRegion(0, 0, 640, 300);
        QImage withStars = blank(1280, 720);
        {
            QPainter p(&withStars);
            paintSpace(p, QSizeF(1280, 720), sim, stars, boxes);
        }
        const QImage without = space(QSize(1280, 720), sim, {});
        int outside = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                if (withStars.pixel(x, y) == without.pixel(x, y))
                    continue;
                QVERIFY2(!boxes.contains(QPoint(x, y)), qPrintable(QStringLiteral("a star at %1, %2").arg(x).arg(y)));
                ++outside;
            }
        QVERIFY(outside > 100);
    }

    void highDpiPaintsTheSameScene()
    {
        // Cached images must follow the device pixel ratio: probes at logical points match.
        const SimValues sim{2, 0, 0, 1};
        QImage image = blank(2560, 1440);
        image.setDevicePixelRatio(2);
        {
            QPainter p(&image);
            paintSpace(p, QSizeF(1280, 720), sim, {});
            p.translate(640 - 130, 331.2 - 130);
            paintOrb(p, QSizeF(260, 260), sim, 0.5);
        }
        QImage plain = blank(1280, 720);
        {
            QPainter p(&plain);
            paintSpace(p, QSizeF(1280, 720), sim, {});
            p.translate(640 - 130, 331.2 - 130);
            paintOrb(p, QSizeF(260, 260), sim, 0.5);
        }
        for (QPoint probe : {QPoint(5, 5), QPoint(640, 331), QPoint(640 - 300, 331), QPoint(1000, 600),
                             QPoint(640 + 210, 331) /* on the flash ring */}) {
            const QColor hi = image.pixelColor(probe * 2);
            const QColor lo = plain.pixelColor(probe);
            QVERIFY2(near(hi, lo, 4), qPrintable(describe(hi, lo)));
        }
    }

    void paintersRepaintWhereTheirPictureChanges()
    {
        Sim sim;
        const auto stars = makeStars();
        AnimationController flash(std::chrono::milliseconds(1200), nullptr);
        AnimationController flight(std::chrono::milliseconds(1800), nullptr);
        flight.setValue(0.5);
        Surface space, orbSurface, astroSurface;
        Space::Follower *sky = Space::listen(sim, stars, &space);
        Orb::listen(sim, flash, &orbSurface);
        Astro::listen(sim, flight, &astroSurface);
        for (Surface *s : {&space, &orbSurface, &astroSurface}) {
            s->resize(400, 400);
            s->show();
            QVERIFY(QTest::qWaitForWindowExposed(s));
        }
        auto counts = [&] { return std::array{space.paints, orbSurface.paints, astroSurface.paints}; };
        const auto before = counts();
        sim.onTick(std::chrono::microseconds(16'000));
        QTRY_VERIFY(counts()[0] > before[0] && counts()[1] > before[1] && counts()[2] > before[2]);

        const auto ticked = counts();
        flash.setValue(0.5);
        QTRY_VERIFY(orbSurface.paints > ticked[1]);
        flight.setValue(0.6);
        QTRY_VERIFY(astroSurface.paints > ticked[2]);
        QCOMPARE(space.paints, ticked[0]);  // the backdrop follows the clock alone

        // Gone, the astronaut is cleared once and then costs nothing.
        flight.setValue(0);
        QTRY_VERIFY(astroSurface.paints > ticked[2] + 1);
        QCoreApplication::processEvents();
        const int cleared = astroSurface.paints;
        sim.onTick(std::chrono::microseconds(32'000));
        QTRY_VERIFY(space.paints > ticked[0]);
        QCOMPARE(astroSurface.paints, cleared);

        // Stars paced to every second tick: the skipped tick neither repaints nor moves what the
        // backdrop shows; a stride of one looks again at the next tick.
        sky->setStride(2);
        QCoreApplication::processEvents();
        const int paced = space.paints;
        const double shownTime = sky->shown().time;
        sim.onTick(std::chrono::microseconds(48'000));
        QCoreApplication::processEvents();
        QCOMPARE(space.paints, paced);
        QCOMPARE(sky->shown().time, shownTime);
        sim.onTick(std::chrono::microseconds(64'000));
        QTRY_VERIFY(space.paints > paced);
        QCOMPARE(sky->shown().time, sim.time());
        sky->setStride(1);
        const int every = space.paints;
        sim.onTick(std::chrono::microseconds(80'000));
        QTRY_VERIFY(space.paints > every);
        QCOMPARE(sky->shown().time, sim.time());
    }

    // Through a TickRepaint the layers are painted inside the tick, before the event loop turns
    // again, and together: one paint of each layer a tick. Outside a running ticker a change is
    // posted as before.
    void layersPaintTogetherWithinTheTick()
    {
        Sim sim;
        const auto stars = makeStars();
        AnimationController flash(std::chrono::milliseconds(1200), nullptr);
        QWidget window;
        window.resize(400, 400);
        auto *base = new Surface;
        base->setParent(&window);
        base->setAttribute(Qt::WA_OpaquePaintEvent);
        auto *orbLayer = new Surface;
        orbLayer->setParent(&window);
        for (Surface *s : {base, orbLayer})
            s->setGeometry(window.rect());
        auto counts = [&] { return std::array{base->paints, orbLayer->paints}; };

        std::array<int, 2> atStart{};
        FrameTicker ticker([&](std::chrono::microseconds elapsed) {
            atStart = counts();
            sim.onTick(elapsed);
        });
        auto *repaint = new TickRepaint(base, ticker);
        Space::listen(sim, stars, base, {}, repaint);
        Orb::listen(sim, flash, orbLayer, {}, repaint);
        std::vector<std::array<int, 2>> paintedInTick;
        QObject::connect(&ticker, &FrameTicker::tickEnded, &window, [&] {
            const auto now = counts();
            paintedInTick.push_back({now[0] - atStart[0], now[1] - atStart[1]});
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ticker.watch(&window);
        ticker.start();
        QTRY_VERIFY(paintedInTick.size() >= 4);
        ticker.stop();
        // The first tick carries no time.
        for (std::size_t i = 1; i < paintedInTick.size(); ++i)
            QCOMPARE(paintedInTick[i], (std::array{1, 1}));

        QCoreApplication::processEvents();
        const auto stopped = counts();
        flash.setValue(0.5);
        QTRY_VERIFY(orbLayer->paints > stopped[1]);
    }

    // A frame painted only inside the change over the picture of the frame before is the picture
    // of the new frame: a pixel missing from the change would keep a trace of the earlier frame.
    void partialRepaintEqualsFullRepaint_data()
    {
        QTest::addColumn<Scene>("before");
        QTest::addColumn<Scene>("now");
        QTest::addColumn<bool>("whole");  // the glow behind the stars changed
        // time, spin, connecting, connected; flash; astronaut
        QTest::newRow("idle") << Scene{{10.0, 0.15, 0, 0}, 0, 0} << Scene{{10.016, 0.15024, 0, 0}, 0, 0} << false;
        QTest::newRow("idle, text boxes") << Scene{{10.0, 0.15, 0, 0}, 0, 0} << Scene{{10.016, 0.15024, 0, 0}, 0, 0} << false;
        QTest::newRow("connected") << Scene{{20.0, 0.3, 0, 1}, 0, 1} << Scene{{20.016, 0.30024, 0, 1}, 0, 1} << false;
        QTest::newRow("connected, a frame at rest") << Scene{{20.0, 0.3, 0, 1}, 0, 1} << Scene{{20.033, 0.3005, 0, 1}, 0, 1} << false;
        // Between the glow's whole-pixel steps only the figure's box repaints.
        QTest::newRow("connected, the astronaut's glow steps a pixel") << Scene{{20.023, 0.3, 0, 1}, 0, 1} << Scene{{20.056, 0.3005, 0, 1}, 0, 1} << false;
        QTest::newRow("ripple starts again") << Scene{{20.79, 0.3, 0, 1}, 0, 1} << Scene{{20.823, 0.3005, 0, 1}, 0, 1} << false;
        QTest::newRow("connecting") << Scene{{5.0, 0.5, 0.6, 0}, 0, 0} << Scene{{5.016, 0.5128, 0.6, 0}, 0, 0} << false;
        QTest::newRow("glow rising, astronaut flying in")
            << Scene{{8.0, 0.4, 0.2, 0.5}, 0, 0.3} << Scene{{8.016, 0.401, 0.18, 0.55}, 0, 0.32} << true;
        QTest::newRow("flash ring") << Scene{{3.0, 0.1, 0, 0}, 0.4, 0} << Scene{{3.016, 0.10024, 0, 0}, 0.42, 0} << false;
        QTest::newRow("flash ends") << Scene{{3.0, 0.1, 0, 0}, 0.98, 0} << Scene{{3.016, 0.10024, 0, 0}, 1, 0} << false;
        QTest::newRow("astronaut appears") << Scene{{4.0, 0.2, 0, 1}, 0, 0} << Scene{{4.016, 0.2, 0, 1}, 0, 0.01} << false;
        QTest::newRow("astronaut leaves") << Scene{{4.0, 0.2, 0, 0}, 0, 0.05} << Scene{{4.016, 0.2, 0, 0}, 0, 0} << false;
        QTest::newRow("frames missed: halo steps") << Scene{{0.0, 0.2, 0, 1}, 0, 1} << Scene{{0.3, 0.2045, 0, 1}, 0, 1} << false;
    }

    void partialRepaintEqualsFullRepaint()
    {
        QFETCH(Scene, before);
        QFETCH(Scene, now);
        QFETCH(bool, whole);
        const auto stars = makeStars();
        const QRectF box(640 - 130, orbCenter.y() - 130, 260, 260);
        // Boxes where no star shows, as the screen keeps for its text; their pixels never change.
        QRegion starFree;
        if (qstrcmp(QTest::currentDataTag(), "idle, text boxes") == 0)
            starFree = QRegion(380, 480, 520, 140) + QRegion(40, 40, 300, 200);
        QRegion change = spaceChange(screen, before.sim, now.sim, stars, starFree);
        QVERIFY(!change.intersects(starFree) || whole);
        change += orbChange(box, {before.sim, before.flash}, {now.sim, now.flash});
        change += astroChange(screen, orbCenter, orbRadius, {before.sim, before.astro}, {now.sim, now.astro});
        const QRegion all(QRect(QPoint(0, 0), screen.toSize()));
        QCOMPARE((all - change).isEmpty(), whole);
        if (whole)
            return;  // the whole screen repaints: nothing of the earlier frame is kept

        QImage partial = stack(before, stars, box, {}, starFree);
        QPainter(&partial).drawImage(0, 0, stack(now, stars, box, change, starFree));
        const QImage full = stack(now, stars, box, {}, starFree);
        QRect wrong;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (partial.pixel(x, y) != full.pixel(x, y))
                    wrong |= QRect(x, y, 1, 1);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("pixels differ in %1,%2 %3x%4")
                                                 .arg(wrong.x()).arg(wrong.y()).arg(wrong.width()).arg(wrong.height())));
    }

    // Windows scales screens by 125 to 175 %: a logical rectangle's edge then falls inside a device
    // pixel that the clip holds. The sky repainted over an earlier frame must leave no part of it
    // in such a pixel.
    void partialSkyAtFractionalPixelRatios_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("125 %") << qreal(1.25);
        QTest::newRow("150 %") << qreal(1.5);
        QTest::newRow("175 %") << qreal(1.75);
    }

    void partialSkyAtFractionalPixelRatios()
    {
        QFETCH(qreal, dpr);
        const QSize logical(801, 601);
        const auto stars = makeStars();
        const SimValues before{20.0, 0.3, 0, 1};
        const SimValues now{20.033, 0.3005, 0, 1};
        QRegion area;
        for (const QRect &r : {QRect(101, 33, 257, 301), QRect(3, 7, 41, 5), QRect(500, 401, 301, 13),
                               QRect(611, 90, 7, 250), QRect(250, 550, 333, 51)})
            area += r;
        auto image = [&] {
            QImage i((QSizeF(logical) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            i.setDevicePixelRatio(dpr);
            return i;
        };
        // The frame before: another moment of the sky under a bright cover, as the orb would be.
        QImage partial = image();
        {
            QPainter p(&partial);
            paintSpace(p, logical, before, stars);
            p.fillRect(QRectF(QPointF(0, 0), QSizeF(logical)), QColor(255, 160, 40, 200));
            p.setClipRegion(area);
            paintSpace(p, logical, now, stars, {}, area);
        }
        QImage full = image();
        {
            QPainter p(&full);
            paintSpace(p, logical, now, stars);
        }
        QImage clip = image();
        clip.fill(Qt::transparent);
        {
            QPainter p(&clip);
            p.setClipRegion(area);
            p.fillRect(QRectF(QPointF(0, 0), QSizeF(logical)), Qt::white);
        }
        int wrong = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                wrong += qAlpha(clip.pixel(x, y)) != 0 && partial.pixel(x, y) != full.pixel(x, y);
        QCOMPARE(wrong, 0);
    }

    void astronautAppearsAfterThreshold()
    {
        const QImage none = astro(0.001, 4);
        QCOMPARE(none, blank(none.width(), none.height()));

        const QImage first = astro(0.0011, 4);
        const QPoint entry(1280 + 120 + margin, -120 + margin);
        QRect drawn;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                if (qAlpha(first.pixel(x, y)) > 8)
                    drawn |= QRect(x, y, 1, 1);
        QVERIFY(!drawn.isEmpty());
        // The figure (at about 0.4 of its size) and its trail, all close to the entry point.
        QVERIFY2(drawn.width() > 20 && drawn.width() < 80 && drawn.height() < 80,
                 qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));
        QVERIFY(QRect(entry - QPoint(45, 45), QSize(90, 90)).contains(drawn));
    }

    void tetherAtRest()
    {
        const double t = 0;  // no bobbing, no sag swing
        const QImage image = astro(1.0, t);
        const QPointF p = orbCenter + QPointF(190, -135);
        const QPointF u = (p - orbCenter) / std::hypot(190.0, 135.0);
        const QPointF a = orbCenter + u * orbRadius;
        const QPointF c((a.x() + p.x()) / 2, (a.y() + p.y()) / 2 + 40);
        const QPointF e(p.x(), p.y() + 8);
        const QPointF mid = a * 0.25 + c * 0.5 + e * 0.25 + QPointF(margin, margin);
        const QRgb pixel = image.pixel(int(mid.x()), int(mid.y()));
        const QColor colour = QColor::fromRgba(qUnpremultiply(pixel));
        QVERIFY2(near(colour, QColor(0xFF, 0xB3, 0x47), 12), qPrintable(colour.name()));
        QVERIFY2(qAlpha(pixel) > 110 && qAlpha(pixel) < 175, qPrintable(QString::number(qAlpha(pixel))));
        // Away from the curve, on the orb side: nothing.
        QCOMPARE(qAlpha(image.pixel(int(orbCenter.x()) + margin, int(orbCenter.y()) + margin)), 0);
    }
};

QTEST_MAIN(TestScenePainters)
#include "test_scene_painters.moc"
