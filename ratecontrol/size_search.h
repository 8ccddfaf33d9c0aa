// The highest quality whose complete JFIF file fits a size limit, found by
// coding the whole picture into memory. A model of file size against quality
// (from the picture's rate curve, or a generic shape corrected by what the
// codings measure) picks each probe, so a few codings usually suffice; the
// probes keep a bracket, and after a few misses the search bisects it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <string>

#include "picture/bitmap_headers.h"
#include "ratecontrol/encode_status.h"
#include "ratecontrol/jpeg_coding.h"

namespace tarnwell {

// What a search found. kOk: `quality` is the highest that fits (and `file`,
// from HighestQualityWithinSize, its JFIF file); kNoneFits: not even quality
// 0 does; kFailed: a coding or count failed at `quality`, whichever quality
// that was, and `failure` says why. A failure ends the search: no lower
// quality is ever given as the answer in its place.
struct SizeSearchResult {
    EncodeStatus status = EncodeStatus::kNoneFits;
    int quality = 0;
    int probes = 0;             // sizes the search asked for, each counted or coded
    int codings = 0;            // whole-picture codings by the coder, each a complete file
    int codedAhead = 0;         // of those, the files coded ahead of the counts, kept or not
    int countPasses = 0;        // passes over the picture that counted sizes without coding
    std::vector<uint8_t> file;  // kOk: the file at `quality`
    std::string failure;        // kFailed: why
};

// Bytes a JFIF file of ours holds besides its entropy-coded data (markers,
// JFIF header, quantisation and Huffman tables) for a bit count of 8 or 24;
// -1 for other bit counts.
int32_t FileOverheadBytes(uint16_t bitCount);

// Predicted file size at each quality 0..100 (101 values) from a rate curve
// of `n` points (quality, bits per pixel); empty when the curve has no usable
// values (missing, not a number, not ordered by quality).
std::vector<double> PredictedFileBytes(int n, const double* quality, const double* bitsPerPixel, int64_t pixelCount,
                                       uint16_t bitCount);

// The search itself, on any coder: `code(q)` returns the whole file's size at
// quality q (negative when it cannot code). `predicted` (101 values, or empty
// for bisection alone) guides the probes. `file` stays empty; `probes`
// counts the calls of `code`, `codings` and `countPasses` stay 0.
SizeSearchResult SearchQualities(int64_t maxBytes, const std::vector<double>& predicted,
                              const std::function<int32_t(int)>& code);

// Whether a search on this picture places its first probes from sizes
// estimated from a share of its own rows, needing no prediction: counts of
// `coding` that are exact, helper threads to count on while a helper codes
// the likely answer, and a picture large enough that the estimates cost
// little beside a pass.
bool EstimatesFirst(const BITMAPINFOHEADER& header, const JpegCoding& coding);

// Searches qualities 0..100 for the file of `coding`. `predicted` (101
// values or empty) guides the first probes; without it the model is made
// from estimates at a few qualities where EstimatesFirst, else a generic
// shape is used. Files whose size can be counted (CountableCoding) are counted, and
// only the file of the answer is coded: one coding where the counts are
// exact (CountsAreExact), and for optimized files one more for each quality
// below the answer that has to be tried. Others are coded at each probe.
// `placed`, when given, is called once the first probes are placed and the
// file coded ahead (if any) is started, before the counts: for work that is
// to keep out of the way of the estimates.
SizeSearchResult HighestQualityWithinSize(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes,
                                          const std::vector<double>& predicted, const JpegCoding& coding = {},
                                          const std::function<void()>& placed = {});

}  // namespace tarnwell
