// The checks the picture readers' fuzz targets make of one input: any bytes
// as a picture for the tool's readers, known by their first bytes. The last
// byte also picks the reading's options (grey, palette index, background,
// metadata, the page); a picture read is checked for the buffer its sides
// need and, when small, is coded once in memory. The limit on pixels keeps
// any one input within the run's memory limits (-rss_limit_mb,
// -malloc_limit_mb), which catch any allocation that a file's claims let
// through. A picture of any format but BMP is also decoded from a stream of
// the same bytes, as standard input is, and must give the same result. (A BMP
// on a stream is read as far as its headers say the file goes, and bytes past
// that may hold the rows a file of a wrong bfOffBits has at its end: its
// stream may differ.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/byte_input.h"
#include "files/file_bytes.h"
#include "picture/image_reader.h"
#include "ratecontrol/jpeg_encoder.h"

// The checks of one input, as the comment above says.
inline int CheckReading(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    ReadRequest request;
    request.maxPixels = int64_t{1} << 22;
    if (size > 0) {
        const uint8_t pick = data[size - 1];
        request.grayscale = (pick & 1) != 0;
        request.paletteIndex = (pick & 2) != 0;
        request.keepMetadata = (pick & 4) != 0;
        request.background[0] = static_cast<uint8_t>(pick * 37);
        request.page = 1 + (pick >> 6);
    }
    DecodedImage image;
    const ReadResult read = ReadImage(data, size, request, &image);
    const ImageFormat format = SniffImageFormat(data, size);
    if (format != ImageFormat::kBmp && format != ImageFormat::kUnknown) {
        FilePtr stream = OpenBytesForReading(std::vector<uint8_t>(data, data + size));
        std::vector<uint8_t> first(std::min<size_t>(size, 54));
        if (!stream || std::fread(first.data(), 1, first.size(), stream.get()) != first.size()) __builtin_trap();
        ByteInput input(stream.get(), std::move(first));
        DecodedImage streamed;
        const ReadResult fromStream = ReadImage(input, request, &streamed);
        if (fromStream.ok != read.ok || fromStream.reason != read.reason) __builtin_trap();
        if (read.ok && (streamed.width != image.width || streamed.height != image.height ||
                        streamed.components != image.components || streamed.segments != image.segments ||
                        std::memcmp(streamed.pixels.get(), image.pixels.get(), image.RowBytes() * image.height) != 0)) {
            __builtin_trap();
        }
    }
    if (!read.ok) {
        if (image.pixels) __builtin_trap();  // a refusal holds no pixels
        return 0;
    }
    if (!image.pixels || image.width <= 0 || image.height <= 0 || (image.components != 1 && image.components != 3)) {
        __builtin_trap();
    }
    // Every byte of the buffer is written by the reader (MemorySanitizer-free check: read them all).
    const size_t bytes = image.RowBytes() * static_cast<size_t>(image.height);
    unsigned sum = 0;
    for (size_t k = 0; k < bytes; ++k) sum += image.pixels[k];
    if (image.width <= 256 && image.height <= 256) {
        std::vector<uint8_t> file;
        if (EncodeBitmapToBuffer(CoderHeader(image), image.pixels.get(), static_cast<int32_t>(sum % 101), &file) <= 0) {
            __builtin_trap();
        }
    }
    return 0;
}
