// Reading a BMP file from a stream that cannot seek (standard input). The
// headers come first and are checked before anything else is read; then only
// the bytes they call for are read, straight into the picture's pixel buffer.
// A stream that is not a picture is refused after its first 54 bytes, and
// what is held at any moment is the pixel array and a few small buffers.
//
// The pixels are the bytes a file of the same bytes would give: the array at
// bfOffBits when that lies behind the headers and colour entries and the
// stream holds the array from there (nothing further is read), otherwise the
// last biSizeImage bytes of the stream (read to its end, keeping only the
// latest biSizeImage bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "picture/bitmap_headers.h"
#include "picture/bitmap_layout.h"

namespace tarnwell {

struct StreamedBitmap {
    BITMAPFILEHEADER fileHeader{};
    BITMAPINFOHEADER infoHeader{};
    // The check's findings (square, compressed and the rest) and the load's,
    // as for a file of the bytes read; fileSize counts the bytes read.
    BitmapLayout checked;
    BitmapLayout loaded;
    // The bytes the loader takes as colour entries: an 8-bit file's 1024
    // behind its info header, a 16-bit file's colour masks behind the first
    // 40 header bytes; zero where the stream ends first.
    uint8_t colorEntries[kColorTableBytes] = {};
    std::unique_ptr<uint8_t[]> pixels;  // loaded.sizeImage bytes when loaded.fault is kNone
    int readError = 0;                  // errno of a read that failed, 0 when the stream just ended
};

StreamedBitmap ReadBitmapStream(std::FILE* in);

}  // namespace tarnwell
