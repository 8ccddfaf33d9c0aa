#include "ratecontrol/size_search.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>

#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/size_search_probes.h"
#include "ratecontrol/spline.h"

namespace tarnwell {

namespace {

constexpr int kQualities = 101;
// Pixels from which estimates from a share of the rows pay: below, a whole
// pass costs little more.
constexpr int64_t kEstimatePixels = int64_t{1} << 20;

// Probes chosen by the model before the search falls back to bisection; a
// model that misses this often is not worth following.
constexpr int kModelProbes = 5;
// Codings the bracket may take at most: room for the model's first probes to
// miss, after which bisection still settles the rest. A tighter bound would
// keep the model from probing where it expects the answer (bisection of 101
// qualities alone already needs 7); the model usually needs 2 or 3.
constexpr int kMaxBracketCodings = 10;
// Whole files come out a little smaller than the sampled rectangles predict
// (a rectangle restarts its DC prediction and pads its last byte): the first
// probe, before any coding has measured the ratio, assumes this one.
constexpr double kFirstRatio = 0.92;

// Bits per pixel of a typical photograph at qualities 10, 20, ..., 100: only
// the shape matters, the codings correct the scale.
constexpr double kGenericQuality[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
constexpr double kGenericBitsPerPixel[] = {0.30, 0.45, 0.58, 0.68, 0.78, 0.88, 1.02, 1.25, 1.75, 3.8};

// How close above the limit a failing size must be for the search to look at
// the next quality too: sizes dip by a few bytes here and there as quality
// rises (never more than one byte on whole photographs, a few on small
// pictures of noise).
int64_t NearMissBytes(int64_t maxBytes) { return maxBytes * 3 / 1000 + 16; }

// The quantiser's scale at quality q (the tables' entries are scaled by it,
// in percent), as an increasing axis: -log(scale + 1). The logarithm of the
// rate is close to linear in it, also between qualities 90 and 100, where the
// rate against quality bends sharply.
double ScaleAxis(double q) {
    const double scale = q <= 0 ? 5000 : q < 50 ? std::floor(5000 / q) : 200 - 2 * q;
    return -std::log(scale + 1);
}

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
    const int32_t entropy = EncodeBitmap(header, block.data(), 75);
    return whole < 0 || entropy < 0 ? -1 : whole - entropy;
}

// Size the model gives at `q`, scaled by what the codings measured: the
// measured/predicted ratio of the nearest codings on either side, linearly
// interpolated between them (kFirstRatio before any coding).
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
    double c = kFirstRatio;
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

// Two measured qualities a < b that bound the answer's neighbourhood: the
// bracket's ends when both are measured, else the end that is and the
// nearest measured quality beyond it. False when there are no two.
bool MeasuredPair(const std::array<int32_t, kQualities>& measured, int lo, int hi, int* a, int* b) {
    auto known = [&](int q) { return q >= 0 && q < kQualities && measured[static_cast<size_t>(q)] > 0; };
    if (known(lo) && known(hi)) {
        *a = lo;
        *b = hi;
        return true;
    }
    if (known(lo)) {
        for (int k = lo - 1; k >= 0; --k) {
            if (known(k)) {
                *a = k;
                *b = lo;
                return true;
            }
        }
    }
    if (known(hi)) {
        for (int k = hi + 1; k < kQualities; ++k) {
            if (known(k)) {
                *a = hi;
                *b = k;
                return true;
            }
        }
    }
    return false;
}

// The highest quality strictly between lo and hi expected to fit; lo + 1 when
// none is expected to (which then settles it). With two measured sizes the
// expectation is the line through them in log size against the quantiser's
// scale axis, on which size is close to straight, so the measured local
// slope replaces the model's (which errs most at the lowest and the highest
// qualities); otherwise the model corrected by what was measured.
int ModelGuess(const std::vector<double>& predicted, const std::array<int32_t, kQualities>& measured, int lo, int hi,
               int64_t maxBytes) {
    int a = 0, b = 0;
    if (MeasuredPair(measured, lo, hi, &a, &b)) {
        const double la = std::log(static_cast<double>(measured[static_cast<size_t>(a)]));
        const double lb = std::log(static_cast<double>(measured[static_cast<size_t>(b)]));
        const double slope = (lb - la) / (ScaleAxis(b) - ScaleAxis(a));
        if (slope > 0) {
            const double limit = std::log(static_cast<double>(maxBytes));
            for (int q = hi - 1; q > lo; --q) {
                if (la + slope * (ScaleAxis(q) - ScaleAxis(a)) <= limit) return q;
            }
            return lo + 1;
        }
    }
    for (int q = hi - 1; q > lo; --q) {
        if (CorrectedPrediction(predicted, measured, q) <= static_cast<double>(maxBytes)) return q;
    }
    return lo + 1;
}

// `guess` moved, when it must be, so that bisection could still settle either
// side of it within the codings left; the middle of the bracket when even
// that cannot be had.
int WithinBudget(int guess, int lo, int hi, int codingsDone) {
    const int left = kMaxBracketCodings - codingsDone - 1;  // after this probe
    const int middle = lo + (hi - lo) / 2;
    if (left < 0 || left > 20) return middle;
    const int room = (1 << left) - 1;  // qualities that `left` codings of bisection settle
    const int lowest = std::max(lo + 1, hi - 1 - room), highest = std::min(hi - 1, lo + 1 + room);
    if (lowest > highest) return middle;
    return std::clamp(guess, lowest, highest);
}

}  // namespace

bool EstimatesFirst(const BITMAPINFOHEADER& header, const JpegCoding& coding) {
    return FileOverheadBytes(header.biBitCount) >= 0 && CodingTables(0) != nullptr &&
           CountableCoding(coding, header.biBitCount) && CountsAreExact(coding) && MeasureThreads() >= 3 &&
           PixelCount(header) >= kEstimatePixels;
}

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
    // The log of the rate as a spline over the quantiser's scale; a rate of
    // zero or less has no logarithm (a curve of an empty sample is NaN).
    std::vector<double> axis(static_cast<size_t>(n)), logRate(static_cast<size_t>(n));
    for (size_t i = 0; i < axis.size(); ++i) {
        if (!std::isfinite(bitsPerPixel[i]) || !std::isfinite(quality[i]) || !(bitsPerPixel[i] > 0)) return {};
        axis[i] = ScaleAxis(quality[i]);
        logRate[i] = std::log(bitsPerPixel[i]);
    }
    std::vector<double> beta(axis.size()), gamma(axis.size()), delta(axis.size());
    if (SplineFit(n, axis.data(), logRate.data(), beta.data(), gamma.data(), delta.data()) != 0) return {};
    std::vector<double> bytes(kQualities);
    // Below the first point (qualities under 10, where the scale grows to
    // 5000) the line through the first two points goes on; a cubic's end
    // piece would swing that far out.
    const double slope = (logRate[1] - logRate[0]) / (axis[1] - axis[0]);
    for (int q = 0; q < kQualities; ++q) {
        const double x = ScaleAxis(q);
        double value = logRate[0] + slope * (x - axis[0]);
        int interval = 0;
        if (x >= axis[0]) SplineEval(n, axis.data(), logRate.data(), beta.data(), gamma.data(), delta.data(), x, interval, value);
        bytes[static_cast<size_t>(q)] = std::exp(value) * static_cast<double>(pixelCount) / 8.0 + overhead;
    }
    return bytes;
}

SizeSearchResult SearchQualities(int64_t maxBytes, const std::vector<double>& predicted,
                                 const std::function<int32_t(int)>& code) {
    SizeSearchResult search;
    const bool useModel = predicted.size() == kQualities;
    std::array<int32_t, kQualities> measured;
    measured.fill(-1);
    std::array<int32_t, kQualities> measuredAt = measured;  // every coding, for the look beyond the bracket
    auto probe = [&](int q) {
        const int32_t size = code(q);
        ++search.probes;
        if (size < 0) {
            search.status = EncodeStatus::kFailed;
            search.quality = q;
        } else {
            measuredAt[static_cast<size_t>(q)] = size;
            // A model value of 0 would make the ratio meaningless; such a probe only narrows the bracket.
            if (useModel && predicted[static_cast<size_t>(q)] > 0) measured[static_cast<size_t>(q)] = size;
        }
        return size;
    };
    // Invariant: lo fits (or is -1), hi does not (or is 101).
    int lo = -1, hi = kQualities;
    while (hi - lo > 1) {
        int guess = lo + (hi - lo) / 2;
        if (useModel && search.probes < kModelProbes) {
            guess = ModelGuess(predicted, measured, lo, hi, maxBytes);
            // The first probe goes where the model says; later ones keep the
            // worst case of the whole bracket within kMaxBracketCodings.
            if (search.probes > 0) guess = WithinBudget(guess, lo, hi, search.probes);
        }
        const int32_t size = probe(guess);
        if (size < 0) return search;
        if (size <= maxBytes) {
            lo = guess;
        } else {
            hi = guess;
        }
    }
    // File size is not strictly monotone in quality: a quality just above one
    // that fails by a few bytes may fit again. Look further up while the
    // failures stay that close to the limit; a coding that fails there ends
    // the search as one inside the bracket does.
    const int64_t slack = NearMissBytes(maxBytes);
    int64_t over = hi < kQualities ? measuredAt[static_cast<size_t>(hi)] : 0;
    for (int q = hi + 1; q < kQualities && over - maxBytes <= slack; ++q) {
        const int32_t size = probe(q);
        if (size < 0) return search;
        if (size <= maxBytes) {
            lo = q;
        } else {
            over = size;
        }
    }
    search.status = lo >= 0 ? EncodeStatus::kOk : EncodeStatus::kNoneFits;
    search.quality = std::max(lo, 0);
    return search;
}

namespace {

// How far clear of the limit an estimate from a share of the rows must put
// the sizes on either side of the answer for its file to be coded ahead:
// such estimates of whole photographs miss by about a hundredth. One that
// misses by more costs a second coding, never a wrong answer.
constexpr double kEstimateMargin = 0.01;

// Qualities estimated for the model of a picture searched without a
// prediction: spread over the quantiser's scale axis (from -5.3 to 0), on
// which the logarithm of the size is close to straight, so that the spline
// through them is near the sizes between them.
constexpr double kModelQualities[kMostQualities] = {25, 60, 85, 100};
// The model's estimates take about one MCU row in this many: the estimates
// about its first probe correct what they miss, at a quarter of the cost.
constexpr size_t kModelShare = 4 * kEstimateShare;

// The model of a picture searched without a prediction: the spline through
// sizes estimated at kModelQualities, as the kFirstRatio of the model that
// the first probe assumes; empty when they cannot be estimated.
std::vector<double> EstimatedModel(const PictureProbes& probes, const BITMAPINFOHEADER& header) {
    int qualities[kMostQualities];
    double estimate[kMostQualities], bitsPerPixel[kMostQualities];
    const int32_t overhead = FileOverheadBytes(header.biBitCount);
    const double pixelCount = static_cast<double>(PixelCount(header));
    for (int i = 0; i < kMostQualities; ++i) qualities[i] = static_cast<int>(kModelQualities[i]);
    if (overhead < 0 || !probes.Estimate(qualities, kMostQualities, kModelShare, estimate)) return {};
    for (int i = 0; i < kMostQualities; ++i) {
        bitsPerPixel[i] = (estimate[i] - overhead) / kFirstRatio * 8 / pixelCount;
    }
    return PredictedFileBytes(kMostQualities, kModelQualities, bitsPerPixel, PixelCount(header), header.biBitCount);
}

// Estimates the sizes at the model's first probe and its neighbours (from
// the one below to two above) and scales `model` to the estimate nearest the
// limit; true when the limit falls between two of them, with `*within` the
// index of the highest within it in `qualities` and `estimate` (qualities
// past the last one estimated are -1).
bool EstimateAboutFirstProbe(const PictureProbes& probes, int64_t maxBytes, std::vector<double>* model,
                             int* qualities, double* estimate, int* within) {
    std::array<int32_t, kQualities> none;
    none.fill(-1);
    const int first = ModelGuess(*model, none, -1, kQualities, maxBytes);
    int n = 0;
    std::fill(qualities, qualities + kMostQualities, -1);  // -1 past the last one estimated
    for (int q = std::max(0, first - 1); q < kQualities && n < kMostQualities; ++q) qualities[n++] = q;
    if (n < 2 || !probes.Estimate(qualities, n, kEstimateShare, estimate)) return false;
    const double limit = static_cast<double>(maxBytes);
    *within = 0;  // the highest estimated within the limit, else the lowest
    while (*within + 1 < n && estimate[*within + 1] <= limit) ++*within;
    const double modelBytes = (*model)[static_cast<size_t>(qualities[*within])];
    if (!(modelBytes > 0) || !(estimate[*within] > 0)) return false;
    const double scale = estimate[*within] / modelBytes / kFirstRatio;
    for (double& bytes : *model) bytes *= scale;
    return *within + 1 < n && estimate[*within] <= limit;
}

// With helper threads and a large picture, the sizes at the model's first
// probe and its neighbours are estimated from a share of the picture's rows,
// and `model` is scaled to the estimate nearest the limit, so that the
// search's first pass counts about the answer; when the limit falls outside
// them, once more about the scaled model's first probe. Where the estimate
// puts one of them clearly within the limit and the next clearly over it,
// that one's file is coded on a helper while the search counts
// (PictureProbes::Speculate); where one quality between those is too near
// the limit to tell, both its file and the one below are, on two helpers,
// and the counts keep the answer's (a limit set at a file's own size lands
// there).
void SpeculateOnEstimate(PictureProbes* probes, int64_t maxBytes, std::vector<double>* model) {
    if (!probes->MaySpeculate() || model->size() != kQualities) return;
    int qualities[kMostQualities], within = 0;
    double estimate[kMostQualities];
    bool bracketed = false;
    for (int attempt = 0; attempt < 2 && !bracketed; ++attempt) {
        bracketed = EstimateAboutFirstProbe(*probes, maxBytes, model, qualities, estimate, &within);
    }
    if (!bracketed) return;
    const double limit = static_cast<double>(maxBytes);
    int clear = within, over = within + 1;  // clearly within the limit, clearly over it
    while (clear >= 0 && estimate[clear] > limit * (1 - kEstimateMargin)) --clear;
    auto estimated = [&](int i) { return i < kMostQualities && qualities[i] >= 0; };
    while (estimated(over) && estimate[over] < limit * (1 + kEstimateMargin)) ++over;
    if (clear < 0 || !estimated(over) || over - clear > PictureProbes::kMostAhead) return;
    for (int i = clear; i < over; ++i) probes->Speculate(qualities[i], estimate[i]);
}

}  // namespace

SizeSearchResult HighestQualityWithinSize(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes,
                                          const std::vector<double>& predicted, const JpegCoding& coding,
                                          const std::function<void()>& placed) {
    PictureProbes probes(header, pixels, maxBytes, coding);
    std::vector<double> model = predicted;
    if (model.size() != kQualities && probes.MaySpeculate()) model = EstimatedModel(probes, header);
    if (model.size() != kQualities) {
        model = PredictedFileBytes(10, kGenericQuality, kGenericBitsPerPixel, PixelCount(header), header.biBitCount);
    }
    SpeculateOnEstimate(&probes, maxBytes, &model);
    if (placed) placed();
    SizeSearchResult result = SearchQualities(maxBytes, model, [&](int q) { return probes.Size(q); });
    const auto tally = [&] {
        result.codings = probes.codings;
        result.codedAhead = probes.codedAhead;
        result.countPasses = probes.countPasses;
    };
    if (result.status == EncodeStatus::kOk) {
        result.quality = probes.ExactFit(result.quality);
        if (result.quality < 0) {
            result.status = EncodeStatus::kNoneFits;
            result.quality = 0;
            tally();
            return result;
        }
        result.file = probes.FileAt(&result.quality);
        if (result.quality < 0) {
            result.status = EncodeStatus::kNoneFits;
            result.quality = 0;
        } else if (result.file.empty()) {
            result.status = EncodeStatus::kFailed;
        }
    }
    if (result.status == EncodeStatus::kFailed) result.failure = probes.failure;
    tally();
    return result;
}

}  // namespace tarnwell
