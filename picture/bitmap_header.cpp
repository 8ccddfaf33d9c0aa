/*
 * Decodes a BMP's leading bytes in two ways: a raw copy of the classic fields, and a reading
 * guided by the header's own length. ParseBitmapHeader makes the copy, then hands a bounds-checked
 * view of the same bytes to ReadKind, which fills the result in step by step and stops at the
 * first refusal. The order matters there: the masks decide where a palette would start, the
 * palette decides where the tables end, and the pixel offset depends on that end.
 */
#include "picture/bitmap_header.h"

#include <algorithm>
#include <cstring>

#include "picture/bitmap_layout.h"
#include "picture/decoded_image.h"

namespace tarnwell {

namespace {

// The first bytes of the file; what lies past them reads as zero.
struct HeaderBytes {
    const uint8_t* data;
    size_t count;

    uint32_t U8(uint64_t at) const { return at < count ? data[at] : 0u; }
    // Built from single checked bytes, lowest first, so a field cut by the end keeps the bytes it
    // has: 0x36 0x04 gives 0x0436, and 0x36 alone gives 0x36.
    uint32_t U16(uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
    uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
};

std::string Bits(int bits) { return "a " + std::to_string(bits) + "-bit BMP"; }

// The tool's reading of the headers into `h`, up to the first refusal, which
// it returns (empty when there is none).
std::string ReadKind(const HeaderBytes& in, int64_t size, BitmapHeader* h) {
    if (size < 2 || in.U8(0) != 'B' || in.U8(1) != 'M') return "not a BMP file";
    const auto cut = [size](uint64_t headers) {
        return "incomplete: it holds " + std::to_string(size) + " of the " + std::to_string(headers) +
               " bytes of its headers";
    };
    // The header's length sits at offsets 14 to 17, so a shorter file cannot state it and is
    // measured against the classic 54 bytes.
    if (size < 18) return cut(54);
    const uint32_t infoSize = in.U32(14);
    const uint32_t offBits = in.U32(10);
    // Added in 64 bits, as a claimed length of 0xFFFFFFFF would wrap to 13 in 32 bits and pass.
    if (14 + static_cast<uint64_t>(infoSize) > static_cast<uint64_t>(size)) {
        if (infoSize <= 124) return cut(14 + uint64_t{infoSize});
        return "invalid: its header claims to be " + std::to_string(infoSize) + " bytes long, but the file holds only " +
               std::to_string(size) + " bytes";
    }
    h->headerEnd = 14 + int64_t{infoSize};
    // A 16-byte header just reaches the end of the bit count at offset 28. Later fields are read
    // only when the header is long enough: compression from 20 bytes, the colour count from 36.
    if (infoSize < 12 || (infoSize > 12 && infoSize < 16)) {
        return "invalid: its header has an unknown length (" + std::to_string(infoSize) + " bytes)";
    }
    // Held in 64 bits so that negating a height of -2147483648 cannot overflow.
    int64_t signedHeight = 0;
    if (infoSize == 12) {  // OS/2 1.x and Windows 2.x: 16-bit sides, 3-byte palette entries
        h->width = in.U16(18);
        signedHeight = in.U16(20);
        h->bits = static_cast<int>(in.U16(24));
        h->entryBytes = 3;
        h->os2 = true;
    } else {
        h->width = static_cast<int32_t>(in.U32(18));
        signedHeight = static_cast<int32_t>(in.U32(22));
        h->bits = static_cast<int>(in.U16(28));
        h->compression = infoSize >= 20 ? in.U32(30) : kCompressionNone;
        h->os2 = infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124;
    }
    const uint32_t clrUsed = infoSize >= 36 ? in.U32(46) : 0;
    h->topDown = signedHeight < 0;
    h->height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (h->width == 0 || h->height == 0) {
        return "the picture has no pixels (" + std::to_string(h->width) + " x " + std::to_string(signedHeight) + ")";
    }
    if (h->width < 0) return "invalid: a width of " + std::to_string(h->width);

    // Tested ahead of the switch because codes 3 and 4 mean something else in an OS/2 header than
    // in a Windows one.
    if (h->os2 && h->compression == kCompressionBitFields) return "an OS/2 BMP coded with Huffman codes; these are not read";
    if (h->os2 && h->compression == kCompressionJpeg) return "an OS/2 BMP of 24-bit runs; these are not read";
    switch (h->compression) {
        case kCompressionNone: case kCompressionRle8: case kCompressionRle4: case kCompressionBitFields:
        case kCompressionAlphaBitFields:
            break;
        case kCompressionJpeg: return "a BMP holding a JPEG picture; read the JPEG itself";
        case kCompressionPng: return "a BMP holding a PNG picture; read the PNG itself";
        default: return "a BMP of an unknown compression (" + std::to_string(h->compression) + ")";
    }
    const int b = h->bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
        return Bits(b) + "; BMPs of 1, 4, 8, 16, 24 and 32 bits are read";
    }
    const bool runs = h->compression == kCompressionRle8 || h->compression == kCompressionRle4;
    if ((h->compression == kCompressionRle8 && b != 8) || (h->compression == kCompressionRle4 && b != 4)) {
        return Bits(b) + " that claims " + (b == 8 ? "4" : "8") + "-bit runs";
    }
    const bool masked = h->compression == kCompressionBitFields || h->compression == kCompressionAlphaBitFields;
    if (masked && b != 16 && b != 32) return Bits(b) + " with colour masks";
    if (runs && h->topDown) return "a run-length coded BMP with top-down rows, which no such file may have";

    int64_t tableStart = h->headerEnd;
    // Defaults for files that state no masks: five bits a colour at 16 bits, a byte each at 32
    // with the top byte as alpha. A masked file overwrites all four below.
    if (b == 16) {
        h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
    } else if (b == 32) {
        h->masks[0] = 0xFF0000, h->masks[1] = 0xFF00, h->masks[2] = 0xFF, h->masks[3] = 0xFF000000u;
    }
    if (masked) {
        // A 40-byte header is followed by the masks; longer ones hold them.
        const int maskCount = h->compression == kCompressionAlphaBitFields ? 4 : 3;
        if (infoSize == 40) {
            if (size < 54 + 4 * maskCount) return "incomplete: the file ends inside its colour masks";
            tableStart += 4 * maskCount;
        } else if (infoSize < 40u + 4u * maskCount) {
            return "its header is too short for the colour masks it claims";
        }
        // The masks start at offset 54 in both cases, either behind a 40-byte header or inside a
        // longer one. A fourth is read only if the compression or a header of 56 bytes or more
        // provides it; otherwise offset 66 may already be pixels.
        for (int k = 0; k < 3; ++k) h->masks[k] = in.U32(54 + 4 * k);
        const bool alphaField = maskCount == 4 || infoSize >= 56;
        h->masks[3] = alphaField ? in.U32(66) : 0;
    }
    h->paletteStart = tableStart;
    if (b <= 8) {
        const int64_t most = int64_t{1} << b;
        const int64_t claimed = clrUsed == 0 || clrUsed > most ? most : clrUsed;
        // Only the entries the file holds ahead of the pixels count.
        const int64_t end = offBits > tableStart && offBits <= size ? int64_t{offBits} : size;
        // Rounds down, so a partly held entry is not counted. With 4-byte entries from offset 54,
        // pixels at 1078 leave room for 256 entries, and pixels at 454 for 100.
        const int64_t held = std::max<int64_t>(0, (end - tableStart) / h->entryBytes);
        h->paletteEntries = static_cast<int>(std::min(claimed, held));
        if (h->paletteEntries == 0) return Bits(b) + " without a palette";
    }
    h->tableEnd = tableStart + int64_t{h->paletteEntries} * h->entryBytes;
    // A stated offset that falls inside the tables or past the file is replaced by the end of the
    // tables. Run-length coded pictures keep this result.
    h->pixelOffset = offBits >= h->tableEnd && offBits < size ? int64_t{offBits} : h->tableEnd;
    // Larger sides are not refused here; they leave `stride` and `pixelsHeld` at 0.
    if (h->width <= kMaxImageSide && h->height <= kMaxImageSide) {
        // Rounds a row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, which gives 8
        // units or 32 bytes.
        h->stride = ((h->width * h->bits + 31) / 32) * 4;
        // Plain rows are found where the window finds them, so that both read
        // the same pixels of a file whose bfOffBits is wrong.
        if (!runs) h->pixelOffset = PixelArrayOffset(size, offBits, h->tableEnd, h->stride * h->height);
        // Counts everything up to the end of the file, so it can fall short of `stride * height`
        // in a cut file or exceed it when other data follows.
        h->pixelsHeld = std::max<int64_t>(0, size - h->pixelOffset);
    }
    return std::string();
}

}  // namespace

BitmapHeader ParseBitmapHeader(const uint8_t* bytes, size_t count, int64_t fileSize) {
    BitmapHeader h;
    h.fileSize = fileSize;
    uint8_t stored[sizeof h.file + sizeof h.info] = {};
    if (bytes != nullptr) std::memcpy(stored, bytes, std::min(count, sizeof stored));
    std::memcpy(&h.file, stored, sizeof h.file);
    std::memcpy(&h.info, stored + sizeof h.file, sizeof h.info);
    // Completeness is judged by `fileSize` and not by `count`, so passing only 54 bytes of a
    // longer file does not make it look cut; masks beyond those bytes then read as zero.
    h.refusal = ReadKind(HeaderBytes{bytes, bytes != nullptr ? count : 0}, fileSize, &h);
    return h;
}

}  // namespace tarnwell
