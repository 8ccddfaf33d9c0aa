// The one encode plan: what a front end asks for (EncodeAsk), what the rate
// curve says before anything is coded (PlanEncode) and the file coded into
// memory (CodeEncode). The window's prediction line, Preview, Encode and
// "Never larger", and the tool's -q, -s, --max-size, --predict and --dry-run
// all decide here; each front end then writes the bytes through files/.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ratecontrol/encode_status.h"
#include "ratecontrol/jpeg_coding.h"
#include "ratecontrol/sampler.h"  // the sampling percentages the front ends share

namespace tarnwell {

class Picture;
class ShrinkSource;

enum class EncodeBy {
    kQuality,  // at `quality`
    kSize,     // at the quality the rate curve's spline gives for `kbytes`
    kMaxSize,  // at the highest quality whose whole file is at most `kbytes`
};

struct EncodeAsk {
    EncodeBy by = EncodeBy::kQuality;
    int quality = 0;            // kQuality: 0..100
    int kbytes = 0;             // kSize, kMaxSize: KBytes (1 KByte = 1024 bytes)
    int64_t metadataBytes = 0;  // what the file's metadata segments take; kMaxSize leaves them room
    JpegCoding coding;
    // kMaxSize: the lowest quality worth writing. When the highest quality
    // that fits the picture is lower, the picture is shrunk to the largest
    // size at which this one fits (ShrinkToFit).
    std::optional<int> minQuality;
    // With minQuality: the picture's own sides when its pixels are a reduced
    // decode of it (0 x 0: the pixels are at its own size). Its own size is
    // then not tried, and no candidate larger than the pixels is made.
    int32_t ownWidth = 0, ownHeight = 0;
    // With minQuality: only longest sides above this are tried (a reduced
    // decode's answer, which stands when none above it fits: kNoneFits).
    int32_t shrinkAbove = 0;
    // With minQuality: what each candidate is resampled from, when not from
    // the pixels (a JPEG decoded at the scale its side asks for); not owned.
    ShrinkSource* shrinkSource = nullptr;

    // kMaxSize: called once the search has placed its first probes (see
    // HighestQualityWithinSize), when given.
    std::function<void()> searchPlaced;
};

// File sizes at qualities 0..100 (101 values) as predicted, or empty.
using PredictedSizes = std::vector<double>;

// An 8-bit picture's predicted sizes from its rate curve (waits for its
// worker); empty for a colour picture, which keeps no curve, or a curve
// that cannot be used.
PredictedSizes CurvePredictedFileBytes(Picture& picture);
// The same from the curve the picture holds, without waiting: for the thread
// that measured it (ComputeRateCurve) or one that waited for it.
PredictedSizes MeasuredCurveFileBytes(const Picture& picture);
// A picture's predicted sizes from a rate curve measured now, on the calling
// thread, from its sample, as the worker measures an 8-bit picture's: how a
// colour picture is predicted. Empty when `stop` is set between two
// qualities, or when the sample gives no usable curve. The picture's worker
// is not touched, so another thread than the owner may call it.
PredictedSizes MeasuredPredictedFileBytes(const Picture& picture, const std::atomic<bool>* stop = nullptr);
// The rule of both front ends: grey from the curve, colour measured.
PredictedSizes PredictFileSizes(Picture& picture, const std::atomic<bool>* stop = nullptr);

// The smallest file the coder can write of the picture: its fixed segments
// and, for each block, the shortest codes of the standard tables, a DC
// difference of 0 and the end of block (6 bits a luminance block, 4 a chroma
// one; 4:2:0 colour codes four luminance and two chroma blocks for each 16x16
// pixels). At the lowest qualities the quantiser's tables are held at their
// largest entries, so files stop shrinking where the rate curve's line below
// its first point goes on falling: the window holds its prediction to this.
double SmallestFileBytes(const Picture& picture);
PredictedSizes AtLeastSmallestFile(PredictedSizes predicted, const Picture& picture);

// The highest quality whose predicted file is at most `maxBytes`; none when
// even quality 0 is predicted larger or the prediction is not usable.
std::optional<int> HighestPredictedWithin(const PredictedSizes& predicted, int64_t maxBytes);
// The size predicted at `quality`; none outside 0..100 or without a usable
// prediction.
std::optional<double> PredictedAt(const PredictedSizes& predicted, int quality);

// The plan, before the file is coded. `quality` is the one the encode codes
// at, or empty when it is found by coding (max size with no quality
// predicted to fit; by size without a spline, unless `mayCode`), and
// `predictedBytes` the size predicted at it (by max size with no quality,
// the size predicted at quality 0). kFailed: the picture cannot be coded.
struct EncodePlan {
    EncodeStatus status = EncodeStatus::kOk;
    std::optional<int> quality;
    std::optional<double> predictedBytes;
};
// `predicted` is what PredictFileSizes gave (or empty). With `mayCode`, a
// size that no spline can turn into a quality is settled by coding in memory,
// as the encode itself settles it (the tool's --dry-run); without, the plan
// leaves it to the encode (the window's line, which must not wait). By max
// size, the quality is the highest predicted to fit the whole target: where
// the search begins.
EncodePlan PlanEncode(Picture& picture, const EncodeAsk& ask, const PredictedSizes& predicted, bool mayCode = false);

// The file coded into memory. kOk: the JFIF file at `quality` (metadata not
// yet inserted), Data()/Size(); kNoneFits (max size only): even quality 0 is
// larger, nothing coded; kFailed: nothing coded, and where a search failed
// `failure` says at which quality and why ("at quality 57: the coder
// failed"). `quality` is the one coded (on failure by quality the one
// asked, otherwise 0).
struct CodedEncode {
    EncodeStatus status = EncodeStatus::kFailed;
    int quality = 0;
    int codings = 0;  // max size: whole-picture codings by the coder (sizes counted are not codings)
    std::string failure;
    // The file: a copy of its own, or (by quality and by size) the one in
    // this thread's coder, valid until the thread codes again or releases it.
    std::vector<uint8_t> owned;
    const uint8_t* inCoder = nullptr;
    size_t inCoderSize = 0;
    // The sides coded when the picture was shrunk to fit (minQuality); 0
    // for the picture's own.
    int32_t width = 0, height = 0;
    // From a reduced decode (ownWidth): kOk at the largest candidate it
    // makes, the answer unless a larger one, which needs the picture decoded
    // at its own size, fits too; kNoneFits when it makes no candidate.
    bool needsLarger = false;

    const uint8_t* Data() const { return inCoder != nullptr ? inCoder : owned.data(); }
    size_t Size() const { return inCoder != nullptr ? inCoderSize : owned.size(); }
    // The file as a buffer of its own: the copy moved out, or the coder's copied.
    std::vector<uint8_t> TakeFile() {
        if (inCoder == nullptr) return std::move(owned);
        return std::vector<uint8_t>(inCoder, inCoder + inCoderSize);
    }
};
// `guide` guides the max-size search (101 values, or empty for a generic
// shape). By size without a usable spline the quality is the highest whose
// whole file fits, or 0 when none does. Waits for the picture's worker.
CodedEncode CodeEncode(Picture& picture, const EncodeAsk& ask, const PredictedSizes& guide);

// Bytes the rate curve's point of `bitsPerPixel` predicts for the picture's
// whole file: its entropy-coded data, rounded, plus the file's fixed segments.
double PredictedBytesAtPoint(const Picture& picture, double bitsPerPixel);

// Frees the calling thread's coder (see ReleaseThreadCoder): a thread that
// planned or coded calls it before it ends.
void ReleaseCoder();

}  // namespace tarnwell
