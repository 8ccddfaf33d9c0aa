// Choosing a quality for a target file size.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/bitmap_headers.h"

namespace tarnwell {

class Picture;

// Bits per pixel that a file of `kbytes` KBytes would have for `pixelCount`
// pixels: ((kbytes * 1024.0) / P) * 8.0.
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

// How an encode that must fit a size turned out.
enum class WithinSizeStatus {
    kWritten,   // written at `quality`, `bytes` long
    kNoneFits,  // even quality 0 is larger than the target: nothing written
    kFailed,    // the picture cannot be coded, or the file could not be written
};
struct WithinSizeResult {
    WithinSizeStatus status = WithinSizeStatus::kFailed;
    int quality = -1;
    int32_t bytes = -1;
    std::string failure;  // kFailed: why the file could not be written, when it was the writing
};

// Writes the picture at the highest quality from 0 to 100 whose complete file
// is at most `kbytes` KBytes (1 KByte = 1024 bytes), found by the same search
// the command line's --max-size uses. When no quality fits, or the picture
// cannot be coded, nothing is written and an existing file at `outputPath`
// stays as it was. Waits for the picture's rate-curve worker.
WithinSizeResult EncodePictureWithinSize(Picture& picture, int kbytes, const char* outputPath);

// The file an encode would write, coded in memory and written nowhere: by
// quality when 0 <= quality <= 100; otherwise by a size of `kbytes` KBytes,
// through the spline (as EncodePicture) or, with `withinSize`, the exact fit
// (as EncodePictureWithinSize). kWritten here means coded.
struct CodedInMemory {
    WithinSizeStatus status = WithinSizeStatus::kFailed;
    int quality = -1;
    std::vector<uint8_t> file;
};
CodedInMemory CodePictureInMemory(Picture& picture, int quality, int kbytes, bool withinSize);

}  // namespace tarnwell
