// Small square pictures the tests make: headers, BMP recipes and pixel bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/bitmap_headers.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {

// A 40-byte header of a side x side picture with one plane and biSizeImage of
// its rows (wrapping in 32 bits, as the field does).
BITMAPINFOHEADER SquareHeader(int32_t side, uint16_t bits);

// A side x side BMP with BuildBitmap's default pixels; 8-bit ones use 256 colours.
BitmapRecipe SquareRecipe(int side, uint16_t bits = 8);

// Like SquareRecipe, with a busy pattern, so that coded sizes grow with quality.
BitmapRecipe TexturedRecipe(int side, uint16_t bits = 8);

// Pseudo-random bytes for a side x side picture at `bits` per pixel, and 16
// bytes more, so that the same buffer also serves headers that claim 32 bits.
std::vector<uint8_t> NoisyPixels(int32_t side, uint16_t bits);

}  // namespace tarnwell::test
