// The reader of PNG files through libpng: every colour type and bit depth,
// interlaced or not, palettes with transparency; it decodes from bytes in
// memory or from a stream, and keeps an embedded ICC profile for the output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

// Decodes the PNG file `data[0..size)`. 16-bit samples are scaled to 8 bits
// and rounded; transparent pixels are laid over the request's background.
// Grey pictures come out grey unless their transparency shows a coloured
// background. A size the file's data cannot hold, bad CRCs of the picture's
// chunks, and data that ends early or does not inflate are refused.
ReadResult ReadPngImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image);
// The same from `input`, read no further than the end of the picture.
ReadResult ReadPngImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
