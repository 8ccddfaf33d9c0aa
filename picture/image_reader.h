// The one entry to the tool's readers: the format known from a file's first
// bytes, never from its name, and the reader of that format, which reads its
// own input (bytes in memory or a stream) as far as its picture goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

enum class ImageFormat { kUnknown, kBmp, kPng, kJpeg, kPnm, kTiff, kWebp, kGif };

ImageFormat SniffImageFormat(const uint8_t* data, size_t size);

// Decodes `data[0..size)` with the reader its first bytes call for. When
// `file` is given it owns `data`, and the reader may take it as the picture's
// buffer (ReadBitmapImage, ReadPnmImage); what it leaves is the caller's to free.
ReadResult ReadImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                     OwnedBytes* file = nullptr);

// Decodes the picture of `input` with the reader its first bytes call for.
// Each reader reads a stream no further than its picture: a BMP as far as
// its headers say the file goes, a PGM/PPM its header and samples, a PNG,
// JPEG or GIF as its decoder asks, a TIFF as far as its page's parts lie, a
// WebP as far as its RIFF header says. Bytes in memory with an owner may be taken as
// the picture's buffer. The same result as ReadImage of the same bytes.
ReadResult ReadImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
