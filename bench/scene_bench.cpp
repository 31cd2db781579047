// Frame benchmark of the scene painters: scene_bench [frames] [only variants containing this]
// Connected with the astronaut at rest, into ARGB32 premultiplied images of 1280×720 and
// 1920×1080. Variants run interleaved frame by frame so that they share the machine's state;
// the figures are the median time of one frame and the mean processor time.

#include "scene_render.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

using namespace velto;

namespace {

struct Variant {
    std::string name;
    QSize size;
    bool connecting;
    std::function<void(QImage &, const bench::SceneInputs &)> draw;
    QImage image;
    std::vector<double> ms;
    std::vector<double> cpu;
};

double mean(const std::vector<double> &v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const auto stars = makeStars();

    std::vector<Variant> variants;
    for (QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        const std::string tag = std::to_string(size.width()) + "x" + std::to_string(size.height());
        const double side = std::min({theme::orbSideOfWidth * size.width(),
                                      theme::orbSideOfHeight * size.height(), theme::orbSideMax});
        const QPointF center(size.width() / 2.0, theme::sceneCenterY * size.height());
        auto add = [&](const char *what, std::function<void(QImage &, const bench::SceneInputs &)> f,
                       bool connecting = false) {
            variants.push_back({tag + " " + what, size, connecting, std::move(f),
                                QImage(size, QImage::Format_ARGB32_Premultiplied), {}, {}});
        };
        add("all", [&stars](QImage &img, const bench::SceneInputs &in) {
            bench::renderScene(img, in, stars);
        });
        // For comparison, in a pass of its own: fully connecting (every star a streak, the
        // spinner arcs, no astronaut).
        add("all connecting", [&stars](QImage &img, const bench::SceneInputs &in) {
            bench::renderScene(img, in, stars);
        }, true);
        add("fill", [](QImage &img, const bench::SceneInputs &) {
            QPainter p(&img);
            p.fillRect(img.rect(), QColor::fromRgba(theme::background));
        });
        add("space-no-stars", [](QImage &img, const bench::SceneInputs &in) {
            QPainter p(&img);
            paintSpace(p, img.size(), in.sim, {});
        });
        add("space", [&stars](QImage &img, const bench::SceneInputs &in) {
            QPainter p(&img);
            paintSpace(p, img.size(), in.sim, stars);
        });
        add("orb", [side, center](QImage &img, const bench::SceneInputs &in) {
            QPainter p(&img);
            p.translate(center - QPointF(side / 2, side / 2));
            paintOrb(p, QSizeF(side, side), in.sim, in.flash);
        });
        add("astro", [side, center](QImage &img, const bench::SceneInputs &in) {
            QPainter p(&img);
            paintAstro(p, img.size(), in.sim, in.astro, center, theme::orbCoreOfSide * side);
        });
        // A frame at rest as the window paints it, 33 ms after the one before: each layer on its
        // own painter, clipped to what changed (the sky and the astronaut look at every second
        // frame).
        add("at rest", [&stars, side, center, last = std::optional<bench::SceneInputs>(),
                        slowLast = std::optional<bench::SceneInputs>(), frame = 0](
                           QImage &img, const bench::SceneInputs &input) mutable {
            bench::SceneInputs in = input;  // the benchmark's frames are 1/60 s apart
            in.sim.time = 2 * in.sim.time;
            in.sim.spin = 2 * in.sim.spin;
            const QSizeF size = img.size();
            const QRectF box(center - QPointF(side / 2, side / 2), QSizeF(side, side));
            const double radius = theme::orbCoreOfSide * side;
            if (!last) {
                last = slowLast = in;
                bench::renderScene(img, in, stars);
                return;
            }
            const bool slow = ++frame % 2 == 0;
            QRegion change = orbChange(box, {last->sim, last->flash}, {in.sim, in.flash});
            if (slow) {
                change += spaceChange(size, slowLast->sim, in.sim, stars, {});
                change += astroChange(size, center, radius, {slowLast->sim, slowLast->astro}, {in.sim, in.astro});
                slowLast = in;
            }
            last = in;
            const bench::SceneInputs &shown = *slowLast;
            {
                QPainter p(&img);
                p.setClipRegion(change);
                paintSpace(p, size, shown.sim, stars, {}, change);
            }
            {
                QPainter p(&img);
                p.setClipRegion(change);
                paintAstro(p, size, shown.sim, shown.astro, center, radius);
            }
            {
                QPainter p(&img);
                p.setClipRegion(change);
                p.translate(box.topLeft());
                paintOrb(p, box.size(), in.sim, in.flash);
            }
        });
    }

    if (argc > 2) {
        const std::string only = argv[2];
        std::erase_if(variants, [&only](const Variant &v) { return v.name.find(only) == std::string::npos; });
    }

    // Sizes and states run one after the other (a screen has one size, and the backdrop keeps the
    // composite of one glow level); the variants of one pass run interleaved.
    for (bool connecting : {false, true}) {
        for (QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            bench::SceneInputs in;
            in.sim = connecting ? SimValues{100.0, 40.0, 1.0, 0.0} : SimValues{100.0, 40.0, 0.0, 1.0};
            in.astro = connecting ? 0.0 : 1.0;
            for (int i = 0; i < frames + 10; ++i) {
                in.sim.time += 1.0 / 60;
                in.sim.spin += (connecting ? 0.815 : 0.015) / 60;
                for (Variant &v : variants) {
                    if (v.size != size || v.connecting != connecting)
                        continue;
                    const std::clock_t cpuBegin = std::clock();
                    const auto begin = std::chrono::steady_clock::now();
                    v.draw(v.image, in);
                    const auto end = std::chrono::steady_clock::now();
                    const std::clock_t cpuEnd = std::clock();
                    if (i >= 10) {  // the first frames build the caches
                        v.ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
                        v.cpu.push_back(1000.0 * double(cpuEnd - cpuBegin) / CLOCKS_PER_SEC);
                    }
                }
            }
        }
    }

    // Wall time counts what a busy machine takes away; processor time (all threads of the
    // process, the raster engine's helpers included) does not.
    // At rest, the frames that move the stars and the astronaut cost twice the others: the median
    // lands on one kind or the other, while the mean is what a second of frames costs.
    std::printf("scene frame benchmark: %d frames; connected with the astronaut at rest unless named\n", frames);
    std::printf("  %-24s %10s %10s %14s\n", "variant", "wall ms", "cpu ms", "cpu ms (mean)");
    for (const Variant &v : variants)
        std::printf("  %-24s %10.3f %10.3f %14.3f\n", v.name.c_str(), median(v.ms), median(v.cpu), mean(v.cpu));
    return 0;
}
