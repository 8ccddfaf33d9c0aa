// The size search's probes on a picture: the whole file's size at a quality,
// counted without coding where the coding can be counted, and the file of
// the quality found, coded once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/bitmap_headers.h"
#include "ratecontrol/jpeg_coding.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/optimal_huffman.h"

namespace tarnwell {

// The probes are counted, not coded, where the coding can be counted
// (CountableCoding): a pass over the pixels transforms each block once and
// counts the file's size at the quality asked for and at the neighbours the
// search usually asks for next (on up to MeasureThreads() threads, in bands
// of MCU rows). The coder then codes the file of the quality found, once,
// into a buffer of the size counted (optimized files in one pass, with the
// tables their count made). Where no pass can be had (no memory for one)
// each probe is coded instead, and the file of the best fitting quality so
// far is kept.
// About one MCU row in this many makes the estimates that place a search's
// first probe and the file coded ahead: such estimates of whole photographs
// miss by about a hundredth.
constexpr size_t kEstimateShare = 8;

class PictureProbes {
public:
    PictureProbes(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes, const JpegCoding& coding);
    ~PictureProbes();

    // The whole file's size at `q` (for optimized files a bound from below,
    // less its stuffed bytes); negative with `failure` told why.
    int32_t Size(int q);

    // Where counts leave out the stuffed bytes (2 to 6 in a thousand), a
    // quality may pass whose file is over the limit by them. Where a bound
    // comes within 0.8 % of the limit, the exact count decides, down from
    // `quality` until one fits; a bound further below is confirmed by the
    // file coded (FileAt). -1 when none fits.
    int ExactFit(int quality);

    // The file at the quality found: kept from a probe, the speculation's,
    // coded with the count's tables, or coded now; with counts that are
    // bounds, the qualities below are coded while the file is over the
    // limit (`*quality` follows, -1 when none fits). Empty, with `failure`
    // told why, when the coder fails.
    std::vector<uint8_t> FileAt(int* quality);

    // Whether an answer estimated before the counts is worth coding ahead
    // (EstimatesFirst), the counts still to be had (a pass found memory).
    bool MaySpeculate() const;
    // The whole file's sizes at `count` qualities estimated from about one
    // MCU row in `share` (EstimatedEntropyBytes); false when they cannot be.
    bool Estimate(const int* qualities, int count, size_t share, double* bytes) const;
    // Codes the file at `quality` on a helper thread while the search
    // counts: FileAt takes it when the search ends there. `expectedBytes`
    // sizes its buffer. Up to kMostAhead files may be coded ahead so, each
    // on a helper of its own.
    static constexpr int kMostAhead = 2;
    void Speculate(int quality, double expectedBytes);

    std::string failure;
    int codings = 0;      // whole-picture codings by the coder, a speculation's included
    int codedAhead = 0;   // the speculations' among them
    int countPasses = 0;  // passes that counted

private:
    int32_t Coded(int quality, std::vector<uint8_t>* file);
    int32_t Code(int quality, std::vector<uint8_t>* file);
    bool CountPass(const int* qualities, int n, int64_t* bytes, MadeHuffmanTables* tables, bool exact);
    void Count(int q);

    const BITMAPINFOHEADER& header_;
    const uint8_t* pixels_;
    const int64_t maxBytes_;
    const JpegCoding coding_;
    const int32_t overhead_;
    std::array<int64_t, 101> counted_;
    bool countable_ = false;
    std::vector<MadeHuffmanTables> made_;
    std::vector<uint8_t> buffer_, bestFile_;
    int best_ = -1;
    // A file coded ahead (Speculate).
    struct Ahead {
        int quality = -1;
        int32_t bytes = -1;
        std::vector<uint8_t> file;
        // Last, so that it goes first: the coding never outlives what it writes.
        std::unique_ptr<BackgroundTask> task;
    };
    std::array<Ahead, kMostAhead> ahead_;
};

}  // namespace tarnwell
