// Choosing a quality for a target file size.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "picture/bitmap_headers.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/size_search.h"

namespace tarnwell {

class Picture;

// Bits per pixel that a file of `kbytes` KBytes would have for `pixelCount`
// pixels: ((kbytes * 1024.0) / P) * 8.0, in double arithmetic.
double TargetBitsPerPixel(int kbytes, int64_t pixelCount);

// The quality the spline through a rate curve gives for `bitsPerPixel`, held
// to 0..100 and truncated; -1 when the curve cannot be fitted (a flat curve,
// or NaNs from an empty sample).
int QualityFromCurve(int n, const double* bitsPerPixel, const double* quality, double targetBitsPerPixel);

// Whole-file sizes at qualities 0..100 that the picture's rate curve
// predicts, to guide the size search; empty for a picture that is not 8-bit
// or whose curve is missing or unusable. Call it once the worker has ended.
std::vector<double> CurvePredictedFileBytes(const Picture& picture);

// Whole-file sizes at qualities 0..100 predicted from a rate curve measured
// now, on the calling thread, from the picture's sampled rectangles, as the
// worker measures an 8-bit picture's: how colour pictures, which keep no
// curve, are predicted. Empty when `stop` is set between two qualities, or
// when the sample gives no usable curve.
std::vector<double> MeasuredPredictedFileBytes(const Picture& picture, const std::atomic<bool>* stop = nullptr);

// The encode request, coded into memory: by quality when 0 <= quality <= 100
// (`quality` as given), by a size of `kbytes` KBytes otherwise (the quality
// QualityForSize gives, or 0 with no file when the picture cannot be coded).
// `file` is the JFIF file in this thread's coder (size -1 when nothing could
// be coded); the caller writes it where it goes before coding again.
struct EncodedRequest {
    int quality = -1;
    CodedFile file;
};
// `coding` lays the file out; by size, the rate curve's quality is the
// default coding's, and a picture without a curve (colour) searches for the
// highest quality whose file of that coding fits.
EncodedRequest EncodeRequest(Picture& picture, int quality, int kbytes, const JpegCoding& coding = {});

// The highest quality from 0 to 100 whose complete file is at most `kbytes`
// KBytes (1 KByte = 1024 bytes), found by the same search the command line's
// --max-size uses, with the file it measured. Waits for the picture's
// rate-curve worker. quality -1: none fits; below -1: the picture cannot be
// coded (no pixels, or the coder failed).
SizeSearchResult SearchWithinSize(Picture& picture, int kbytes);

// The file an encode would write, coded in memory and written nowhere (the
// Encode dialog's Preview): EncodeRequest's file, or with `withinSize` and a
// quality outside 0..100 the exact fit of SearchWithinSize, as a copy of its
// own. `quality` is the one coded, -1 when no quality fits the size (exact fit
// only), -2 when nothing could be coded.
struct CodedInMemory {
    int quality = -2;
    std::vector<uint8_t> file;
};
CodedInMemory CodePictureInMemory(Picture& picture, int quality, int kbytes, bool withinSize);

}  // namespace tarnwell
