// The reader of binary PGM (P5, grey) and PPM (P6, colour) files, with any
// maxval from 1 to 65535; it decodes from bytes in memory or from a stream,
// which it reads no further than the picture's samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

enum class PnmHeaderState { kComplete, kNeedsMore, kDamaged };

struct PnmHeader {
    bool colour = false;
    int64_t width = 0, height = 0, maxval = 0;
    size_t length = 0;       // the header's bytes, up to the first sample
    int64_t pixelBytes = 0;  // the samples' bytes its numbers call for
};

// Reads the header of a P5 or P6 file from its first `size` bytes:
// kNeedsMore when they end inside it, kDamaged when no more bytes can mend it.
// The numbers are not judged here (ReadPnmImage does).
PnmHeaderState ReadPnmHeader(const uint8_t* data, size_t size, PnmHeader* header);

// Decodes the PGM or PPM file `data[0..size)`. Samples of a maxval other
// than 255 are scaled to 0..255 and rounded, as cjpeg reads them.
// When `file` is given it owns `data`, and a picture of 8-bit samples coded
// as they are takes that buffer as its pixels, its rows rearranged in place.
ReadResult ReadPnmImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                        OwnedBytes* file = nullptr);
// The same from `input`: a stream is read as far as its header and the
// samples that header calls for (only the header when the picture's size is
// refused). Bytes in memory with an owner may be taken as the picture's buffer.
ReadResult ReadPnmImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
