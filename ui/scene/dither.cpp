#include "dither.h"

#include "scene_model.h"

#include <random>

namespace velto {

const std::array<float, ditherTile * ditherTile> &ditherNoise()
{
    static const auto tile = [] {
        std::array<float, ditherTile * ditherTile> t{};
        std::mt19937 gen(0x5EED);
        auto uniform = [&gen] {
            const unsigned hi = gen();
            const unsigned lo = gen();
            return uniform53(hi, lo);
        };
        // The sum of two uniforms: a triangular spread of one level either way, which hides the
        // step between two levels without a visible grain.
        for (float &v : t)
            v = static_cast<float>(uniform() + uniform() - 1.0);
        return t;
    }();
    return tile;
}

} // namespace velto
