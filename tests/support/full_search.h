// The full-search oracle of encoding by size: code a picture at every quality
// 0..100 and take the highest quality whose whole file fits. Slow and plainly
// right, so tests and benchmarks judge the size search and the spline by it.
// Header only: the benchmarks use it without the test library.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/bitmap_headers.h"
#include "ratecontrol/jpeg_encoder.h"

namespace tarnwell::test {

// Whole-file size at every quality 0..100 (index = quality), coded as `coding` lays it out.
inline std::vector<int32_t> SizesAtEveryQuality(const BITMAPINFOHEADER& header, const uint8_t* pixels,
                                                const JpegCoding& coding = {}) {
    std::vector<int32_t> sizes;
    std::vector<uint8_t> file;
    for (int q = 0; q <= 100; ++q) sizes.push_back(EncodeBitmapToBuffer(header, pixels, q, &file, coding));
    return sizes;
}

// The highest quality (index) whose size is at most `maxBytes`; -1 when none
// fits. Negative sizes stand for codings that were not made and never fit.
template <typename Size>
int HighestFittingQuality(const std::vector<Size>& sizes, int64_t maxBytes) {
    int best = -1;
    for (size_t q = 0; q < sizes.size(); ++q) {
        if (sizes[q] >= 0 && int64_t{sizes[q]} <= maxBytes) best = static_cast<int>(q);
    }
    return best;
}

// The highest quality whose whole file is at most `maxBytes`, by coding every
// quality; -1 when none fits.
inline int FullSearchQuality(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes,
                             const JpegCoding& coding = {}) {
    return HighestFittingQuality(SizesAtEveryQuality(header, pixels, coding), maxBytes);
}

}  // namespace tarnwell::test
