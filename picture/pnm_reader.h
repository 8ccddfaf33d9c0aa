// The reader of binary PGM (P5, grey) and PPM (P6, colour) files, with any
// maxval from 1 to 65535; it decodes from bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/decoded_image.h"

namespace tarnwell {

// Decodes the PGM or PPM file `data[0..size)`. Samples of a maxval other
// than 255 are scaled to 0..255 and rounded, as cjpeg reads them.
ReadResult ReadPnmImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
