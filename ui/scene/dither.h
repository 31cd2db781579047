#pragma once

#include <array>
#include <cstddef>

namespace velto {

// A fixed tile of noise for dithering 8-bit gradients: triangular values in (-1, 1) levels, from
// a seeded generator, so that a glow's pixels are the same on every start and every frame.
inline constexpr int ditherTile = 64;
const std::array<float, ditherTile * ditherTile> &ditherNoise();

// The noise at a device pixel.
inline float ditherAt(int x, int y)
{
    return ditherNoise()[static_cast<std::size_t>((y & (ditherTile - 1)) * ditherTile + (x & (ditherTile - 1)))];
}

} // namespace velto
