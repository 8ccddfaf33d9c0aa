/*
 * Derives test pictures from a side length and a bit depth, with no outside input, so equal
 * arguments give equal headers, patterns and bytes.
 */
#include "tests/support/test_pictures.h"

namespace tarnwell::test {

BITMAPINFOHEADER SquareHeader(int32_t side, uint16_t bits) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = side;
    h.biHeight = side;
    h.biPlanes = 1;
    h.biBitCount = bits;
    const uint32_t s = static_cast<uint32_t>(side);
    // Unsigned arithmetic makes a large side wrap, where signed overflow would be undefined.
    h.biSizeImage = static_cast<uint32_t>(bits / 8) * s * s;
    return h;
}

BitmapRecipe SquareRecipe(int side, uint16_t bits) {
    return BitmapRecipe{.width = side, .height = side, .bitCount = bits, .clrUsed = bits == 8 ? 256u : 0u};
}

BitmapRecipe TexturedRecipe(int side, uint16_t bits) {
    BitmapRecipe recipe = SquareRecipe(side, bits);
    // The side is captured by value because the recipe outlives this call. With side 5, k = 13 is
    // x = 3, y = 2, giving 21 + 26 + 6 + 0 = 53.
    recipe.pixel = [side](size_t k) {
        const size_t x = k % static_cast<size_t>(side), y = k / static_cast<size_t>(side);
        return static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 29 + ((x / 5) ^ (y / 3)) * 11) & 0xFF);
    };
    return recipe;
}

std::vector<uint8_t> NoisyPixels(int32_t side, uint16_t bits) {
    std::vector<uint8_t> pixels(static_cast<size_t>(bits / 8) * static_cast<size_t>(side) * static_cast<size_t>(side) +
                                16);
    uint32_t state = 12345;
    for (uint8_t& b : pixels) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so a higher byte is taken.
        b = static_cast<uint8_t>(state >> 16);
    }
    return pixels;
}

}  // namespace tarnwell::test
