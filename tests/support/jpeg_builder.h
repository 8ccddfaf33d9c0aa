// Builds JPEG files in memory for tests as libjpeg (cjpeg's library)
// writes them: baseline, progressive, arithmetic-coded, with restart
// markers, in any colour space it takes; and cuts them between scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace tarnwell::test {

using JpegBytes = std::vector<uint8_t>;

struct JpegRecipe {
    JDIMENSION width = 64;
    JDIMENSION height = 64;
    J_COLOR_SPACE space = JCS_RGB;  // of the samples handed in
    int components = 3;             // samples a pixel
    bool progressive = false;       // cjpeg -progressive's scans
    bool arithmetic = false;        // cjpeg -arithmetic
    int restartRows = 0;            // cjpeg -restart N: a marker every N rows of blocks
    bool scanPerComponent = false;  // sequential, a scan for each component (cjpeg -scans "0;1;2;")
    // The samples: varied, so that every block has data, or, below this
    // row, one flat grey (a picture whose bottom costs an arithmetic coder
    // nothing but zero bytes, which it leaves out).
    JDIMENSION flatFromRow = UINT32_MAX;
};

JpegBytes BuildJpeg(const JpegRecipe& recipe);

// The number of scans (SOS segments) of `jpeg`.
int ScanCount(const JpegBytes& jpeg);

// `jpeg` up to the end of its scan number `scans` (counted from 1), then an
// end-of-image marker: a file cut between two scans, as a truncating copy
// that closes the file leaves it.
JpegBytes CutAfterScan(const JpegBytes& jpeg, int scans);

// `jpeg` with `count` bytes of garbage (no 0xFF among them) in the middle of
// its first scan's coded data.
JpegBytes GarbageInScan(JpegBytes jpeg, size_t count);

// `jpeg` with APP2 segments behind its SOI that carry `profile` as ICC
// profiles are carried: "ICC_PROFILE", then the segment's number and the
// count, for the pieces of `pieceBytes` that `numbers` name (from 1), in
// that order: a profile whole, or with pieces missing or twice.
JpegBytes WithIccSegments(JpegBytes jpeg, const JpegBytes& profile, size_t pieceBytes, const std::vector<int>& numbers);

}  // namespace tarnwell::test
