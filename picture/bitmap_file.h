// The open-time check of a BMP file, the messages it shows, and the layout
// rules the loader follows to find the colour table and the pixel array.
#pragma once

#include <cstdint>
#include <string>

#include "picture/display.h"
#include "picture/file_bytes.h"

namespace tarnwell {

// True when the file at `path` may be opened as a picture: it opens, starts
// with "BM", holds a square picture whose side is a non-negative multiple of
// 8, and its pixel array is not compressed. On false the user has been told
// why, except for an empty path.
bool IsAcceptableBitmapFile(const char* path, Display& display);
// The same check on a stream already open (standard input read into memory,
// for instance); `path` names it in the messages. A null stream is a file
// that could not be opened.
bool IsAcceptableBitmapStream(FilePtr f, const char* path, Display& display);

std::string UnableToOpenMessage(const std::string& path);
std::string NotBitmapMessage(const std::string& path);
std::string NotSquareMessage(const std::string& path);
std::string CompressedMessage(const std::string& path);

// biCompression values the reader knows by name.
constexpr uint32_t kCompressionNone = 0;       // BI_RGB
constexpr uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS: plain 16-bit pixels with colour masks

// True when the pixel array is stored as plain pixels: no compression, or the
// colour masks of a 16-bit picture.
bool IsUncompressedPixelArray(const BITMAPINFOHEADER& info);

// File offset just past the info header: 14 + biSize, with 40 bytes at the
// least (the reader always takes the 40-byte header's fields). Longer
// headers (108, 124 bytes) keep the colour table behind their whole length.
int64_t InfoHeaderEnd(const BITMAPINFOHEADER& info);

// Where the pixel array of `sizeImage` bytes starts in a file of `fileSize`
// bytes: at bfOffBits when that lies past the info header and the whole array
// fits behind it; otherwise the array is the last `sizeImage` bytes of the
// file. A file too short for either keeps its rows where bfOffBits (or, when
// that is unusable, the end of the info header) puts them; what it lacks is
// read as zero.
int64_t PixelArrayOffset(int64_t fileSize, uint32_t offBits, int64_t headerEnd, int64_t sizeImage);

}  // namespace tarnwell
