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
    // kOk from a reduced copy: the largest candidate it makes is the answer
    // unless a larger one, which needs the picture at its own size, fits too.
    // kNoneFits from the picture at its own size: its own pixels fit at the
    // lowest quality (no candidate, its highest quality is at least that).
    bool needsLarger = false;
    std::vector<uint8_t> file;      // kOk: the JFIF file
    std::string failure;            // kFailed: why
};

// Where candidates are resampled from when not all from the pixels given:
// the picture read again for each candidate's longest side (a JPEG decoded
// at the scale --max-side of that side decodes it at), each reading kept
// for every candidate that asks for it. Called on the searching thread only.
class ShrinkSource {
public:
    virtual ~ShrinkSource() = default;
    // The pixels a candidate of longest side `side` is resampled from, their
    // header in `header`; null, with `why`, when the picture cannot be read.
    virtual const uint8_t* PixelsFor(int32_t side, BITMAPINFOHEADER* header, std::string* why) = 0;
    // Whether PixelsFor(side) has its pixels without reading the picture again.
    virtual bool Holds(int32_t side) const = 0;
};

// Where the candidates lie: the picture's own sides, when the pixels are a
// reduced copy of it (0 x 0: the pixels' sides), and a longest side that
// only candidates above are tried (0: all; a reduced copy's answer, which
// is taken when none above it fits: kNoneFits). With a `source`, every
// candidate is made from what it gives for its side, the pixels given
// serving only the first prediction.
struct ShrinkBounds {
    int32_t ownWidth = 0, ownHeight = 0;
    int32_t above = 0;
    ShrinkSource* source = nullptr;
};

// Candidates are the longest sides that are multiples of 16 below the
// picture's own (the other side rounded from its sides as --max-side
// rounds it), each resampled from `pixels`, which may be a reduced copy of
// the picture (a JPEG decoded at a smaller scale): then only candidates no
// larger than it are made, unless the bounds give a source for them. The largest at which `minQuality` fits in
// `maxBytes` is found by exact sizes (counted where the coding can be
// counted, else coded) of the resampled candidates at that quality: the
// first run of candidates placed by two probes, the pixels given and a copy
// of half their sides, through which the bytes are taken to follow a power
// of the side, and tried at once (resampled on helper threads); each next
// try placed by what the tries measured. `fullBytes` (the picture's own
// file at `minQuality`, predicted; 0 when not known) places the first try
// of a picture too small to be probed. kNoneFits when it fits at none, not
// even at 16 pixels.
ShrunkFit ShrinkToFit(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes, int minQuality,
                      const JpegCoding& coding, double fullBytes, const ShrinkBounds& bounds = {});

// The sides of a picture of `width` x `height` shrunk to the longest side
// `side`, as --max-side gives them.
void ShrunkSides(int32_t width, int32_t height, int32_t side, int32_t* outWidth, int32_t* outHeight);

}  // namespace tarnwell
