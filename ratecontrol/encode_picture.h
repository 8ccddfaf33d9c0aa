// Choosing a quality for a target file size.
#pragma once

#include <cstdint>

#include "picture/bitmap_headers.h"

namespace tarnwell {

// Bits per pixel that a file of `kbytes` KBytes would have for `pixelCount`
// pixels: ((kbytes * 1024.0) / P) * 8.0.
double TargetBitsPerPixel(int kbytes, int64_t pixelCount);

// The quality the spline through a rate curve gives for `bitsPerPixel`, held
// to 0..100 and truncated; -1 when the curve cannot be fitted (a flat curve,
// or NaNs from an empty sample).
int QualityFromCurve(int n, const double* bitsPerPixel, const double* quality, double targetBitsPerPixel);

// The highest quality from 0 to 100 whose complete file is at most
// `maxBytes`, found by coding the picture into memory (at most 7 codings);
// 0 when none fits. -1 when the picture cannot be coded.
int HighestQualityWithin(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes);

}  // namespace tarnwell
