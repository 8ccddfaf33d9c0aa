// Small TIFF, GIF and WebP files written by libtiff, giflib and libwebp, for
// the tests of the readers and of the tool.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {

// One page of a TIFF that libtiff writes: its tags, and busy samples.
struct TiffPage {
    uint32_t width = 13, height = 9;
    uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint32_t rowsPerStrip = 4;
    uint32_t tile = 0;  // a side of square tiles, or 0 for strips
};

// The TIFF of these pages, written in `dir`.
std::vector<uint8_t> Tiff(const TempDir& dir, const std::vector<TiffPage>& pages);

// A GIF of `frames` frames of 10 x 6 over a palette of 16 colours (grey ones
// when `grey`), written by giflib in `dir`. Frame f covers the picture but
// its first row and column from frame 2 on; index 3 is transparent when
// `transparent`. The pixel (x, y) of frame f is index (x + 2y + 5f) % 16, x
// and y counted from the frame's corner.
std::vector<uint8_t> Gif(const TempDir& dir, int frames, bool grey, bool transparent, bool interlaced);

// A 21 x 11 WebP of busy colours, lossy (quality 80) or lossless.
std::vector<uint8_t> Webp(bool lossless);

}  // namespace tarnwell::test
