// The largest picture at a quality worth keeping: when even the lowest
// quality a user accepts does not fit a size limit at the picture's own
// size, the largest smaller size at which it does, coded there at the
// highest quality that fits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/bitmap_headers.h"
#include "ratecontrol/encode_status.h"
#include "ratecontrol/jpeg_coding.h"

namespace tarnwell {

struct ShrunkFit {
    EncodeStatus status = EncodeStatus::kNoneFits;
    int32_t width = 0, height = 0;  // kOk: the sides coded
    int quality = 0;                // kOk: the highest quality that fits at them
    int codings = 0;                // codings and counts made
    // kNoneFits: the pixels given fit at the lowest quality as they are, or
    // the largest candidate they can make does: a reduced copy's larger
    // candidates need the picture at its own size, and a picture at its own
    // size is no candidate of its own (its highest quality is at least that).
    bool needsLarger = false;
    std::vector<uint8_t> file;      // kOk: the JFIF file
    std::string failure;            // kFailed: why
};

// Candidates are the longest sides that are multiples of 16 below the
// picture's own (`ownWidth` x `ownHeight`, the other side rounded from them
// as --max-side rounds it; 0 x 0: the sides of `header`), each resampled
// from `pixels`, which may be a reduced copy of the picture (a JPEG decoded
// at a smaller scale): then only candidates no larger than it are made, and
// when the largest of them fits, `needsLarger` says so. The largest at which
// `minQuality` fits in `maxBytes` is found by exact sizes (counted where the
// coding can be counted, else coded) of the resampled candidates at that
// quality: the first pair of candidates placed by two probes, the pixels
// given and a copy of half their sides, through which the bytes are taken
// to follow a power of the side; each next try by what the tries measured.
// `fullBytes` (the picture's own file at `minQuality`, predicted; 0 when
// not known) is kept for a picture too small to be probed. kNoneFits when it
// fits at none, not even at 16 pixels.
ShrunkFit ShrinkToFit(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes, int minQuality,
                      const JpegCoding& coding, double fullBytes, int32_t ownWidth = 0, int32_t ownHeight = 0);

// The sides of a picture of `width` x `height` shrunk to the longest side
// `side`, as --max-side gives them.
void ShrunkSides(int32_t width, int32_t height, int32_t side, int32_t* outWidth, int32_t* outHeight);

}  // namespace tarnwell
