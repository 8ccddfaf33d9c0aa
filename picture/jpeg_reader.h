// The reader of JPEG files through libjpeg-turbo: baseline and progressive,
// grey and colour, with restart markers; it decodes from bytes in memory or
// from a stream, and keeps the EXIF, XMP, ICC and comment segments and the
// JFIF density for the output; it decodes at a smaller scale when asked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

// Decodes the JPEG file `data[0..size)`. CMYK and YCCK files are refused, as
// is a file whose coded data ends early.
ReadResult ReadJpegImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image);
// The same from `input`, read no further than the end of the picture (and
// the rest of the chunk that holds it).
ReadResult ReadJpegImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

// The scale n/8 (n from 1 to 8) at which a JPEG picture whose sides upright
// are `width` x `height` is decoded for `request`: the smallest whose sides
// are still at least those the request gives it; 8 when it asks for none.
int JpegScaleEighths(const SizeRequest& request, int32_t width, int32_t height);

}  // namespace tarnwell
