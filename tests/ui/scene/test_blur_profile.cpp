/*
 * Checks the falloff of a disc under a Gaussian blur, from formula to pixels. blurredDiscCoverage
 * is first held against a closed form at the centre and random sampling elsewhere; it then serves
 * as the reference for the stops blurredDisc returns and for the alpha BlurredDisc paints. If the
 * first test fails, the results of those two mean little. The remaining tests look for visible
 * rings in a faint disc and for one kept profile per size.
 */
#include "blur_profile.h"
#include "ring_steps.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <array>
#include <cmath>
#include <random>

using namespace velto;

class TestBlurProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void coverageMatchesClosedFormsAndSampling_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("sigma");
        // The rows run from a disc much smaller than its blur (10 / 36 = 0.28) to one 3.5 times as
        // large (126.36 / 36).
        QTest::newRow("orb halo 800x600") << 1.35 * 0.36 * 228 << 36.0;
        QTest::newRow("orb halo capped") << 1.35 * 0.36 * 260 << 36.0;
        QTest::newRow("astronaut glow") << 75.0 << 30.0;
        QTest::newRow("small disc, wide blur") << 10.0 << 36.0;
    }

    void coverageMatchesClosedFormsAndSampling()
    {
        QFETCH(double, radius);
        QFETCH(double, sigma);
        // Centre: 1 - exp(-R²/2σ²).
        const double centre = 1 - std::exp(-radius * radius / (2 * sigma * sigma));
        // For radius 75 and sigma 30 this is 1 - exp(-3.125), about 0.956.
        QVERIFY(std::abs(blurredDiscCoverage(radius, sigma, 0) - centre) < 1e-5);

        // Elsewhere against a Monte Carlo estimate: the share of Gaussian samples around the
        // point that land inside the disc.
        std::mt19937 gen(5);
        std::normal_distribution<double> n(0, sigma);
        // The blurred disc looks the same in every direction, so points along the x axis are
        // enough.
        for (double rho : {0.5 * radius, radius, radius + sigma, radius + 2.5 * sigma}) {
            int inside = 0;
            constexpr int samples = 200'000;
            for (int i = 0; i < samples; ++i) {
                const double x = rho + n(gen), y = n(gen);
                inside += x * x + y * y < radius * radius;
            }
            const double expected = double(inside) / samples;
            // With 200,000 samples the standard error is at most about 0.0011, so the limit leaves
            // room for more than four of them.
            QVERIFY2(std::abs(blurredDiscCoverage(radius, sigma, rho) - expected) < 0.005,
                     qPrintable(QStringLiteral("rho %1: %2 vs %3")
                                    .arg(rho)
                                    .arg(blurredDiscCoverage(radius, sigma, rho))
                                    .arg(expected)));
        }
    }

    void stopsReproduceTheProfileWithinEightBits()
    {
        const auto profile = blurredDisc(126.36, 36);
        QCOMPARE(int(profile->positions.size()), blurProfileStops);
        QCOMPARE(profile->extent, 126.36 + 3 * 36);
        // Linear interpolation between stops, as the gradient does, within 1/255 everywhere.
        for (int i = 0; i <= 2000; ++i) {
            const double pos = i / 2000.0;
            const double scaled = pos * (blurProfileStops - 1);
            // At pos 1 the scaled place is the last stop itself; the cap keeps k + 1 inside the
            // table, and f becomes 1.
            const int k = std::min(int(scaled), blurProfileStops - 2);
            const double f = scaled - k;
            const double lerp = profile->coverage[k] * (1 - f) + profile->coverage[k + 1] * f;
            const double exact = blurredDiscCoverage(126.36, 36, pos * profile->extent);
            QVERIFY2(std::abs(lerp - exact) < 1.0 / 255, qPrintable(QString::number(pos)));
        }
        // What is left at the last stop is under one level of 255 (0.003 * 255 = 0.77), so cutting
        // the disc off there makes no visible edge.
        QVERIFY(profile->coverage.back() < 0.003);
    }

    void drawnDiscFollowsTheProfile_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void drawnDiscFollowsTheProfile()
    {
        QFETCH(double, scale);
        const QPointF centre(200.3, 180.6);
        const double radius = 75, sigma = 30, alpha = 0.6;
        QImage image(int(400 * scale), int(400 * scale), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            BlurredDisc().paint(p, centre, radius, sigma, qRgb(255, 122, 26), alpha);
        }
        // Along four directions, the alpha follows the blurred disc about the right centre.
        for (double rho : {0.0, 40.0, 75.0, 100.0, 140.0, 200.0}) {
            for (QPointF dir : {QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0), QPointF(0, -1)}) {
                const QPointF at = centre + dir * rho;
                const QPoint pixel((at * scale).toPoint());
                // Some points miss the image: 200 to the right of 200.3 is 400.3, beyond a picture
                // 400 wide.
                if (!image.rect().contains(pixel))
                    continue;
                // Full coverage would give 255 * 0.6 = 153.
                const double expected = 255 * alpha * blurredDiscCoverage(radius, sigma, rho);
                const int actual = qAlpha(image.pixel(pixel));
                QVERIFY2(std::abs(actual - expected) <= 3,
                         qPrintable(QStringLiteral("rho %1: %2 vs %3").arg(rho).arg(actual).arg(expected)));
            }
        }
    }

    void faintWideDiscShowsNoRings()
    {
        // The orb's idle halo: a few dozen levels of orange over a hundred pixels. Averaged over
        // rings one pixel wide around the centre, the dithered disc falls smoothly.
        QImage image(600, 600, QImage::Format_RGB32);
        image.fill(QColor(5, 5, 7));
        {
            QPainter p(&image);
            BlurredDisc().paint(p, QPointF(300, 300), 126, 36, 0xFFFF7A1A, 0.12);
        }
        // Rings nearer than 60 are left out: they hold fewer pixels, so their means are noisier.
        const RingStep step = largestRingStep(image, QPointF(300, 300), 60, 280);
        // Red climbs by 250 * 0.12 = 30 levels in all, at this sigma by no more than about a third
        // of a level per pixel, while plain rounding would step by a whole one. The NaN of an
        // empty ring fails this comparison as well.
        QVERIFY2(std::abs(step.size) < 0.4, qPrintable(QStringLiteral("channel %1 steps by %2 at radius %3")
                                                           .arg(step.channel).arg(step.size).arg(step.radius)));
    }

    void cachedPerSize()
    {
        const auto a = blurredDisc(90, 36);
        const auto b = blurredDisc(100, 36);
        // Pointers are compared, not contents, so a profile built anew would fail. Asking for 90
        // again after 100 shows that more than the latest size is kept.
        QCOMPARE(blurredDisc(90, 36).get(), a.get());
        QCOMPARE(blurredDisc(100, 36).get(), b.get());
        QVERIFY(a.get() != b.get());
    }
};

QTEST_MAIN(TestBlurProfile)
#include "test_blur_profile.moc"
