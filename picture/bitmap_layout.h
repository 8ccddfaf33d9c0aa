// Where a BMP file keeps its parts and whether it holds what its headers
// claim, worked out from the headers and the file's length before anything is
// allocated. The open-time check and the load both follow these rules.
#pragma once

#include <cstdint>
#include <string>

#include "picture/bitmap_headers.h"
#include "picture/read_faults.h"

namespace tarnwell {

// What keeps a file's pixels from being read by the window: the codes of
// the one list of faults (read_faults.h) from kNone to kOutOfMemory.
using BitmapFault = ReadFault;

struct BitmapLayout {
    BitmapFault fault = BitmapFault::kNone;
    int64_t fileSize = 0;
    int64_t headerEnd = 0;    // just past the info header
    int64_t sizeImage = 0;    // (biBitCount / 8) x biHeight x biWidth, in 64 bits
    int64_t pixelOffset = 0;  // where the pixel array is read from
    int64_t pixelsHeld = 0;   // how many of its bytes the file holds from there
    int bitCount = 0;         // biBitCount, for the messages
};

constexpr int64_t kHeadersBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);

// The largest pixel array this program takes: 1 GB in the 32-bit program, so
// that half of its 2 GB address space stays for the sampled rectangles, the
// coder and the window; the 32-bit biSizeImage field's range elsewhere.
int64_t MaxPixelArrayBytes();

// (biBitCount / 8) x biWidth x biHeight in 64 bits, negative sides as 0; a
// product past the 64-bit range (a side near 2^31 with 32 bits a pixel)
// stays at INT64_MAX instead of overflowing.
int64_t PixelArrayBytes(const BITMAPINFOHEADER& info);

// File offset just past the info header: 14 + biSize, with 40 bytes at the
// least (the reader always takes the 40-byte header's fields). Longer
// headers (108, 124 bytes) keep the colour table behind their whole length.
int64_t InfoHeaderEnd(const BITMAPINFOHEADER& info);

// Where the colour entries the reader uses end: an 8-bit file's biClrUsed
// entries (256 for 0, at most 256) behind its info header; other files read
// none, so their pixels may start right behind the header.
int64_t ColorTableEnd(const BITMAPINFOHEADER& info, int64_t headerEnd);

// Whether the loader reads pictures of `bitCount` bits a pixel: 8, 16 and 24.
bool IsReadableBitCount(int bitCount);

// Where the pixel array of `sizeImage` bytes starts in a file of `fileSize`
// bytes: at bfOffBits when that lies past the headers and the colour entries
// in use (`tableEnd`) and the whole array fits behind it; otherwise the array is the last `sizeImage` bytes of the
// file, as long as they leave the colour entries in use (`tableEnd`) alone.
// A file too short for either keeps its rows where bfOffBits (or, when that
// is unusable, the end of the colour entries) puts them, and holds fewer than
// `sizeImage` bytes from there.
int64_t PixelArrayOffset(int64_t fileSize, uint32_t offBits, int64_t tableEnd, int64_t sizeImage);

// Where a BMP file's plain rows lie, by the rule of PixelArrayOffset, which
// the window's load and the tool's reader both follow, so that both read the
// same pixels of a file whose bfOffBits is wrong.
struct BitmapRows {
    int64_t offset = 0;  // where the first stored row starts
    int64_t held = 0;    // how many of the rows' `bytes` the file holds from there
};

// The rows of `bytes` in all (rows x stored row bytes) of a file of
// `fileSize` bytes whose colour entries in use end at `tableEnd`.
BitmapRows LocateBitmapRows(int64_t fileSize, uint32_t offBits, int64_t tableEnd, int64_t bytes);

// Whether the pixel array is stored as plain pixels: no compression, or the
// colour masks of a 16-bit or 32-bit picture (plain pixels all the same).
bool IsUncompressedPixelArray(const BITMAPINFOHEADER& info);

// The rules of the open-time check, in its order: "BM", a square side that is
// a multiple of 8, no compression, headers the file holds, a pixel array the
// file holds and this program can take.
BitmapLayout InspectBitmap(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, int64_t fileSize);

// The rules of the load: "BM", sides that are not negative, then the same
// headers and pixel array checks as the check, then bit counts other than 8,
// 16 and 24 and pictures of no pixels. Squareness and compression are the
// check's alone.
BitmapLayout InspectForLoad(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, int64_t fileSize);

// The window's messages that name the check's first refusals.
std::string UnableToOpenMessage(const std::string& path);
std::string NotBitmapMessage(const std::string& path);
std::string NotSquareMessage(const std::string& path);
std::string CompressedMessage(const std::string& path);

// What is wrong with a file whose fault is measured (kHeadersCut,
// kHeaderTooLong, kIncomplete, kTooLarge), or why it could not be loaded
// (kBitCount, kNoPixels, kOutOfMemory): the fault's text from the table
// with the figures of `layout` (the bytes held and needed, say), for a front
// end to put in its own words; empty for the other faults, which need no
// figures.
std::string FaultDetail(const BitmapLayout& layout);

// The window's message that names `layout.fault` for the file at `path`;
// empty for kNone.
std::string FaultMessage(const std::string& path, const BitmapLayout& layout);

}  // namespace tarnwell
