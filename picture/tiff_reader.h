// The reader of TIFF files through libtiff: strips and tiles, every
// compression libtiff is built with (none, LZW, Deflate, PackBits, JPEG,
// CCITT Group 3 and 4), 1- to 16-bit grey, palettes, 8- and 16-bit RGB,
// with or without alpha, either byte order, one page of several. It keeps
// the ICC profile and the resolution for the output.
#pragma once

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

// Decodes the request's page of the TIFF file in `input`. A stream is read
// no further than the page's data lies: the bytes read are kept, since a
// TIFF's parts may come in any order. CMYK, floating-point and other
// samples that are not grey, palette or RGB are refused with the reason,
// and so is a page whose data is cut short or damaged.
ReadResult ReadTiffImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
