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
    std::vector<uint8_t> file;      // kOk: the JFIF file
    std::string failure;            // kFailed: why
};

// Candidates are the longest sides that are multiples of 16 below the
// picture's own (the other side rounded as --max-side rounds it). The
// largest at which `minQuality` fits in `maxBytes` is found by coding the
// resized picture at that quality, the first try placed by `fullBytes` (the
// picture's own size's file at `minQuality`, predicted or measured; 0 when
// not known) as if bytes went with pixels, each next one by what the tries
// measured. kNoneFits when it fits at none, not even at 16 pixels.
ShrunkFit ShrinkToFit(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes, int minQuality,
                      const JpegCoding& coding, double fullBytes);

// The sides of a picture of `width` x `height` shrunk to the longest side
// `side`, as --max-side gives them.
void ShrunkSides(int32_t width, int32_t height, int32_t side, int32_t* outWidth, int32_t* outHeight);

}  // namespace tarnwell
