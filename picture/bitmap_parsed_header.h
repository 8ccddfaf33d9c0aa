// A BMP file's headers as parsed from its first bytes and its length: the
// one reading of them, for the window and the tool alike (the structures
// laid out as the file stores them are in bitmap_headers.h). The window works on the stored
// fields of the classic 14 + 40-byte layout whatever the header's real length
// (bitmap_layout.h judges them); the tool reads every kind by that length
// (Windows headers of 40 to 124 bytes, OS/2 ones of 12 to 64), its colour
// masks and palette, and refuses in its own words what it cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/bitmap_headers.h"
#include "picture/read_faults.h"

namespace tarnwell {

// The most of a file's first bytes the reading looks at: the file header, the
// longest info header, four colour masks and 256 palette entries. A file
// whose header claims more keeps its palette further on, where the tool reads
// it from the bytes it holds.
constexpr size_t kBitmapHeaderBytes = 14 + 124 + 16 + 1024;

struct BitmapHeader {
    // The stored fields as the window reads them: the 14-byte file header and
    // the 40 bytes behind it, whatever biSize says; zero where the file ends.
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    int64_t fileSize = 0;

    // The tool's reading. `refusal` says why it does not read the file (empty
    // when it does) and `fault` names it; the fields it has decoded by then
    // are filled in.
    std::string refusal;
    ReadFault fault = ReadFault::kNone;
    int64_t width = 0;
    int64_t height = 0;  // rows stored; positive
    bool topDown = false;
    int bits = 0;
    uint32_t compression = 0;  // BI_RGB unless the header holds the field
    bool os2 = false;          // an OS/2 header (any length but 40, 52, 56, 108 and 124)
    int entryBytes = 4;        // a palette entry: 3 bytes behind the 12-byte header, 4 otherwise
    int64_t paletteStart = 0;  // file offset of the palette (or of where it would be)
    int paletteEntries = 0;    // of 1, 4 and 8-bit pictures: the entries the file holds ahead of its
                               // pixels (at most 2^bits), whatever biClrUsed says
    uint32_t masks[4] = {};    // red, green, blue, alpha of 16 and 32-bit pictures (alpha 0: none)
    int64_t headerEnd = 0;     // 14 + the header's length
    int64_t tableEnd = 0;      // just past the palette biClrUsed claims (or the colour masks)
    // The rows, once read without refusal and with sides of at most
    // kMaxImageSide: a stored row's bytes (a multiple of 4), where the
    // pixels start and how many bytes the file holds from there (of plain
    // rows, at most the rows' bytes: LocateBitmapRows).
    int64_t stride = 0;
    int64_t pixelOffset = 0;
    int64_t pixelsHeld = 0;
};

// Reads the headers of the file whose first `count` bytes are `bytes` and
// whose length is `fileSize` (at least `count`; a stream not yet read to its
// end passes INT64_MAX; -1, a length that cannot be told, is refused by the
// tool's reading). Bytes past `count` read as zero: a caller that needs only
// the stored fields passes the first 54 bytes.
BitmapHeader ParseBitmapHeader(const uint8_t* bytes, size_t count, int64_t fileSize);

// The bytes of one stored row of `width` pixels of `bits` each: a multiple of 4.
int64_t BitmapRowStride(int64_t width, int bits);

}  // namespace tarnwell
