#include "ratecontrol/size_search.h"

#include <array>
#include <cmath>

#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/spline.h"

namespace tarnwell {

namespace {

constexpr int kQualities = 101;
// Probes chosen by the model before the search falls back to bisection; a
// model that misses this often is not worth following.
constexpr int kModelProbes = 4;

// Bits per pixel of a typical photograph at qualities 10, 20, ..., 100: only
// the shape matters, the codings correct the scale.
constexpr double kGenericQuality[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
constexpr double kGenericBitsPerPixel[] = {0.30, 0.45, 0.58, 0.68, 0.78, 0.88, 1.02, 1.25, 1.75, 3.8};

int32_t MeasureOverhead(uint16_t bitCount) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 16;
    header.biHeight = 16;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    std::array<uint8_t, 16 * 16 * 3> block{};
    for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(k * 37);
    std::vector<uint8_t> file;
    const int32_t whole = EncodeBitmapToBuffer(header, block.data(), 75, &file);
    const int32_t entropy = EncodeBitmap(nullptr, header, block.data(), 75);
    return whole < 0 || entropy < 0 ? -1 : whole - entropy;
}

// Size the model gives at `q`, scaled by what the codings measured: the
// measured/predicted ratio of the nearest codings on either side, linearly
// interpolated between them.
double CorrectedPrediction(const std::vector<double>& predicted, const std::array<int32_t, kQualities>& measured,
                           int q) {
    int below = -1, above = -1;
    for (int k = q; k >= 0; --k) {
        if (measured[static_cast<size_t>(k)] >= 0) {
            below = k;
            break;
        }
    }
    for (int k = q; k < kQualities; ++k) {
        if (measured[static_cast<size_t>(k)] >= 0) {
            above = k;
            break;
        }
    }
    auto ratio = [&](int k) { return measured[static_cast<size_t>(k)] / predicted[static_cast<size_t>(k)]; };
    double c = 1.0;
    if (below >= 0 && above >= 0 && above != below) {
        const double w = static_cast<double>(q - below) / static_cast<double>(above - below);
        c = ratio(below) * (1 - w) + ratio(above) * w;
    } else if (below >= 0) {
        c = ratio(below);
    } else if (above >= 0) {
        c = ratio(above);
    }
    return predicted[static_cast<size_t>(q)] * c;
}

// The highest quality strictly between lo and hi that the corrected model
// expects to fit; lo + 1 when it expects none to (which then settles it).
int ModelGuess(const std::vector<double>& predicted, const std::array<int32_t, kQualities>& measured, int lo, int hi,
               int64_t maxBytes) {
    for (int q = hi - 1; q > lo; --q) {
        if (CorrectedPrediction(predicted, measured, q) <= static_cast<double>(maxBytes)) return q;
    }
    return lo + 1;
}

}  // namespace

int32_t FileOverheadBytes(uint16_t bitCount) {
    static const int32_t grey = MeasureOverhead(8);
    static const int32_t colour = MeasureOverhead(24);
    if (bitCount == 8) return grey;
    if (bitCount == 24) return colour;
    return -1;
}

std::vector<double> PredictedFileBytes(int n, const double* quality, const double* bitsPerPixel, int64_t pixelCount,
                                       uint16_t bitCount) {
    const int32_t overhead = FileOverheadBytes(bitCount);
    if (n < 2 || quality == nullptr || bitsPerPixel == nullptr || pixelCount <= 0 || overhead < 0) return {};
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(bitsPerPixel[i]) || !std::isfinite(quality[i])) return {};
    }
    std::vector<double> beta(static_cast<size_t>(n)), gamma(static_cast<size_t>(n)), delta(static_cast<size_t>(n));
    // Bits per pixel as a function of quality: the abscissae are the qualities.
    if (SplineFit(n, quality, bitsPerPixel, beta.data(), gamma.data(), delta.data()) != 0) return {};
    std::vector<double> bytes(kQualities);
    for (int q = 0; q < kQualities; ++q) {
        double bpp = 0;
        if (q < quality[0]) {
            // Below the first point the tables coarsen fast; shrink towards half the first rate.
            bpp = bitsPerPixel[0] * (0.5 + 0.5 * q / quality[0]);
        } else if (q > quality[n - 1]) {
            bpp = bitsPerPixel[n - 1];
        } else {
            int interval = 0;
            SplineEval(n, quality, bitsPerPixel, beta.data(), gamma.data(), delta.data(), q, interval, bpp);
        }
        if (!(bpp > 0)) bpp = 0;
        bytes[static_cast<size_t>(q)] = bpp * static_cast<double>(pixelCount) / 8.0 + overhead;
    }
    return bytes;
}

SizeSearchResult HighestQualityWithinSize(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes,
                                          const std::vector<double>& predicted) {
    SizeSearchResult result;
    const int64_t pixelCount = int64_t{header.biWidth} * int64_t{header.biHeight < 0 ? -header.biHeight : header.biHeight};
    std::vector<double> model = predicted;
    if (model.size() != kQualities) {
        model = PredictedFileBytes(10, kGenericQuality, kGenericBitsPerPixel, pixelCount, header.biBitCount);
    }
    std::array<int32_t, kQualities> measured;
    measured.fill(-1);
    std::array<int32_t, kQualities> measuredAt = measured;  // every coding, for the look beyond the bracket
    std::vector<uint8_t> buffer;
    // Invariant: lo fits (or is -1), hi does not (or is 101).
    int lo = -1, hi = kQualities;
    while (hi - lo > 1) {
        const bool useModel = model.size() == kQualities && result.codings < kModelProbes;
        const int guess = useModel ? ModelGuess(model, measured, lo, hi, maxBytes) : lo + (hi - lo) / 2;
        const int32_t size = EncodeBitmapToBuffer(header, pixels, guess, &buffer);
        ++result.codings;
        if (size < 0) {
            result.quality = -2;
            result.file.clear();
            result.bytes = -1;
            return result;
        }
        // A model value of 0 would make the ratio meaningless; such a probe only narrows the bracket.
        measuredAt[static_cast<size_t>(guess)] = size;
        if (model.size() == kQualities && model[static_cast<size_t>(guess)] > 0) measured[static_cast<size_t>(guess)] = size;
        if (size <= maxBytes) {
            lo = guess;
            result.file.swap(buffer);
        } else {
            hi = guess;
        }
    }
    // File size is not strictly monotone in quality: a quality just above one
    // that fails by a few bytes may fit again. Look further up while the
    // failures stay that close to the limit.
    const int64_t slack = maxBytes / 100 + 16;
    int64_t over = hi < kQualities ? measuredAt[static_cast<size_t>(hi)] : 0;
    for (int q = hi + 1; q < kQualities && over - maxBytes <= slack; ++q) {
        const int32_t size = EncodeBitmapToBuffer(header, pixels, q, &buffer);
        ++result.codings;
        if (size < 0) break;
        if (size <= maxBytes) {
            lo = q;
            result.file.swap(buffer);
        } else {
            over = size;
        }
    }
    result.quality = lo;
    if (lo >= 0) {
        result.bytes = static_cast<int32_t>(result.file.size());
    } else {
        result.file.clear();
    }
    return result;
}

}  // namespace tarnwell
