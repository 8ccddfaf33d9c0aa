#include "ratecontrol/shrink_to_fit.h"

#include <algorithm>
#include <cmath>

#include "picture/resample.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/size_search.h"

namespace tarnwell {

namespace {

constexpr int32_t kStep = 16;
// Tries placed by the measured bytes before the search halves its bracket.
constexpr int kModelTries = 4;
// How close above the limit a longest side's file must come for the search
// to look at the next side up too: a resampled picture's file does not
// always grow with its side.
int64_t NearMiss(int64_t maxBytes) { return maxBytes / 100 + 64; }

// One candidate size of the picture: its resampled pixels and their header.
class Candidate {
public:
    Candidate(const BITMAPINFOHEADER& header, const uint8_t* pixels) : full_(header), pixels_(pixels) {}

    // Resamples the picture to the longest side `k` steps of 16 long; false
    // when memory runs out.
    bool MakeAt(int k) {
        int32_t width = 0, height = 0;
        ShrunkSides(full_.biWidth, full_.biHeight, k * kStep, &width, &height);
        header_ = full_;
        header_.biWidth = width;
        header_.biHeight = height;
        header_.biSizeImage = 0;
        return ResamplePixels(pixels_, full_.biWidth, full_.biHeight, full_.biBitCount / 8, width, height, &resized_);
    }
    // The file's size at `quality`, coded; negative when the coder fails.
    int32_t SizeAt(int quality, const JpegCoding& coding) {
        return EncodeBitmapToBuffer(header_, resized_.data(), quality, &file_, coding);
    }
    const BITMAPINFOHEADER& header() const { return header_; }
    const uint8_t* pixels() const { return resized_.data(); }

private:
    const BITMAPINFOHEADER& full_;
    const uint8_t* pixels_;
    BITMAPINFOHEADER header_{};
    std::vector<uint8_t> resized_, file_;
};

// The next side to try between `lo` (fits) and `hi` (does not), from the
// last try's `k` and its `bytes`: bytes taken to go with pixels, so with the
// square of the side.
int NextTry(int lo, int hi, int k, int64_t bytes, int64_t maxBytes, int tries) {
    if (tries >= kModelTries || bytes <= 0) return lo + (hi - lo) / 2;
    const double side = k * std::sqrt(static_cast<double>(maxBytes) / static_cast<double>(bytes));
    return std::clamp(static_cast<int>(std::floor(side)), lo + 1, hi - 1);
}

}  // namespace

void ShrunkSides(int32_t width, int32_t height, int32_t side, int32_t* outWidth, int32_t* outHeight) {
    SizeRequest request;
    request.maxSide = side;
    const Sides sides = TargetSides(request, width, height);
    *outWidth = sides.width;
    *outHeight = sides.height;
}

ShrunkFit ShrinkToFit(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes, int minQuality,
                      const JpegCoding& coding, double fullBytes) {
    ShrunkFit fit;
    if (header.biWidth <= 0 || header.biHeight <= 0 || (header.biBitCount != 8 && header.biBitCount != 24)) {
        fit.status = EncodeStatus::kFailed;
        fit.failure = "the picture cannot be resized";
        return fit;
    }
    const int32_t longest = std::max(header.biWidth, header.biHeight);
    const int most = (longest - 1) / kStep;  // candidates below the picture's own side
    Candidate candidate(header, pixels);
    std::vector<int64_t> sizes(static_cast<size_t>(most) + 2, -1);
    const auto measure = [&](int k) -> int64_t {
        if (!candidate.MakeAt(k)) {
            fit.failure = "not enough memory to resize it";
            return -1;
        }
        ++fit.codings;
        const int32_t size = candidate.SizeAt(minQuality, coding);
        if (size < 0) fit.failure = "the coder failed at quality " + std::to_string(minQuality);
        sizes[static_cast<size_t>(k)] = size;
        return size;
    };
    // Invariant: side lo * 16 fits (0: none known to), side hi * 16 does not.
    int lo = 0, hi = most + 1, tries = 0;
    int k = most / 2;
    if (fullBytes > 0) k = std::clamp(static_cast<int>(longest * std::sqrt(maxBytes / fullBytes) / kStep), 1, most);
    while (hi - lo > 1) {
        const int64_t bytes = measure(k);
        if (bytes < 0) {
            fit.status = EncodeStatus::kFailed;
            return fit;
        }
        (bytes <= maxBytes ? lo : hi) = k;
        k = NextTry(lo, hi, k, bytes, maxBytes, ++tries);
    }
    // The sides just above a near miss may fit again.
    for (int up = hi; up < most && sizes[static_cast<size_t>(up)] > maxBytes &&
                      sizes[static_cast<size_t>(up)] - maxBytes <= NearMiss(maxBytes);) {
        const int64_t bytes = measure(++up);
        if (bytes < 0) {
            fit.status = EncodeStatus::kFailed;
            return fit;
        }
        if (bytes <= maxBytes) lo = up;
    }
    if (lo == 0) return fit;
    if (!candidate.MakeAt(lo)) {
        fit.status = EncodeStatus::kFailed;
        fit.failure = "not enough memory to resize it";
        return fit;
    }
    SizeSearchResult found = HighestQualityWithinSize(candidate.header(), candidate.pixels(), maxBytes, {}, coding);
    fit.codings += found.codings;
    fit.status = found.status;
    fit.failure = found.failure;
    if (found.status != EncodeStatus::kOk) return fit;
    fit.width = candidate.header().biWidth;
    fit.height = candidate.header().biHeight;
    fit.quality = found.quality;
    fit.file = std::move(found.file);
    return fit;
}

}  // namespace tarnwell
