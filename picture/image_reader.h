// The one entry to the tool's readers: the format known from a file's first
// bytes, never from its name, and the reader of that format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

enum class ImageFormat { kUnknown, kBmp, kPng, kJpeg, kPnm, kTiff, kWebp, kGif };

ImageFormat SniffImageFormat(const uint8_t* data, size_t size);

// The reason given for a file of no format the tool reads.
constexpr const char* kNotAPictureReason = "not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)";

// Decodes `data[0..size)` with the reader its first bytes call for. When
// `file` is given it owns `data`, and the reader may take it as the picture's
// buffer (ReadBitmapImage, ReadPnmImage); what it leaves is the caller's to free.
ReadResult ReadImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                     std::unique_ptr<uint8_t[]>* file = nullptr);

// Whether pictures of `format` are decoded as their bytes come
// (ReadStreamedImage), so that a stream is read only as far as the picture
// goes: PNG, JPEG, TIFF, WebP and GIF. The others are decoded from bytes in
// memory.
bool IsStreamedFormat(ImageFormat format);

// Decodes a picture of a streamed format from `input`, read no further than
// the picture's end; the same result as ReadImage of the same bytes.
ReadResult ReadStreamedImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
