// The tool's reader of BMP files of every kind everyday programs write: the
// Windows headers of 40 to 124 bytes and the OS/2 ones of 12 to 64, top-down
// and bottom-up rows, 1, 4 and 8-bit palettes (plain or run-length coded),
// 16 and 32-bit pixels with or without colour masks, and 24-bit pixels. It
// decodes from bytes in memory into a DecodedImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

// Decodes the BMP file `data[0..size)`. A picture with a palette whose
// colours are all grey (red = green = blue) comes out grey through that
// palette; other palettes give colour, unless the request asks for grey or,
// for an 8-bit picture, for the pixel bytes themselves as grey levels. Pixels
// a run-length coded picture skips or leaves out take palette entry 0; a
// pixel whose index lies past every palette entry the file holds ahead of its
// pixels is refused (the bytes themselves, as --palette-index asks, are not). An
// alpha channel that is zero everywhere is taken as opaque; any other is
// laid over the request's background.
// When `file` is given it owns `data`, and a picture whose rows hold what the
// coder takes (bottom-up, 24-bit, or 8-bit bytes that are their own grey
// levels) takes that buffer as its pixels, its rows moved to the front and
// their fill bytes dropped: a large picture is held once, not twice.
ReadResult ReadBitmapImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                           OwnedBytes* file = nullptr);
// The same from `input`: a stream is read as far as its headers say the file
// goes (bfSize, or the end of its pixels behind a whole palette), never
// further. Bytes in memory with an owner may be taken as the picture's buffer.
ReadResult ReadBitmapImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
