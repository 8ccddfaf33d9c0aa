#include "picture/bitmap_parsed_header.h"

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
    uint32_t U16(uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
    uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
};

// The file's length and its info header's: where the header ends, or why
// the headers cannot be read.
ReadResult ReadLength(const HeaderBytes& in, int64_t size, BitmapHeader* h) {
    if (size < 2 || in.U8(0) != 'B' || in.U8(1) != 'M') return ReadResult::Refused(ReadFault::kNotBitmap);
    if (size < 18) return ReadResult::Refused(ReadFault::kHeadersCut, {size, 54});
    const uint32_t infoSize = in.U32(14);
    if (14 + static_cast<uint64_t>(infoSize) > static_cast<uint64_t>(size)) {
        if (infoSize <= 124) return ReadResult::Refused(ReadFault::kHeadersCut, {size, 14 + uint64_t{infoSize}});
        return ReadResult::Refused(ReadFault::kHeaderTooLong, {infoSize, size});
    }
    h->headerEnd = 14 + int64_t{infoSize};
    if (infoSize < 12 || (infoSize > 12 && infoSize < 16)) {
        return ReadResult::Refused(ReadFault::kBmpHeaderLength, {infoSize});
    }
    return ReadResult::Done();
}

// The sides, bit count and compression, by the header's kind.
ReadResult ReadSides(const HeaderBytes& in, BitmapHeader* h) {
    const int64_t infoSize = h->headerEnd - 14;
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
    h->topDown = signedHeight < 0;
    h->height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (h->width == 0 || h->height == 0) return ReadResult::Refused(ReadFault::kBmpNoPixels, {h->width, signedHeight});
    if (h->width < 0) return ReadResult::Refused(ReadFault::kBmpNegativeWidth, {h->width});
    return ReadResult::Done();
}

bool IsRunLengthCoded(uint32_t compression) {
    return compression == kCompressionRle8 || compression == kCompressionRle4;
}

bool HasColourMasks(uint32_t compression) {
    return compression == kCompressionBitFields || compression == kCompressionAlphaBitFields;
}

// Whether the tool reads pixels of this compression and bit count.
ReadResult CheckCoding(const BitmapHeader& h) {
    if (h.os2 && h.compression == kCompressionBitFields) return ReadResult::Refused(ReadFault::kBmpOs2Huffman);
    if (h.os2 && h.compression == kCompressionJpeg) return ReadResult::Refused(ReadFault::kBmpOs2Runs24);
    switch (h.compression) {
        case kCompressionNone: case kCompressionRle8: case kCompressionRle4: case kCompressionBitFields:
        case kCompressionAlphaBitFields:
            break;
        case kCompressionJpeg: return ReadResult::Refused(ReadFault::kBmpHoldsJpeg);
        case kCompressionPng: return ReadResult::Refused(ReadFault::kBmpHoldsPng);
        default: return ReadResult::Refused(ReadFault::kBmpCompression, {h.compression});
    }
    const int b = h.bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
        return ReadResult::Refused(ReadFault::kBmpBitCount, {b});
    }
    if ((h.compression == kCompressionRle8 && b != 8) || (h.compression == kCompressionRle4 && b != 4)) {
        return ReadResult::Refused(ReadFault::kBmpRunsBitCount, {b, b == 8 ? 4 : 8});
    }
    if (HasColourMasks(h.compression) && b != 16 && b != 32) {
        return ReadResult::Refused(ReadFault::kBmpMasksBitCount, {b});
    }
    if (IsRunLengthCoded(h.compression) && h.topDown) return ReadResult::Refused(ReadFault::kBmpTopDownRuns);
    return ReadResult::Done();
}

// The colour masks of 16 and 32-bit pictures (the usual ones when the file
// gives none) and where the palette or the pixels may start behind them.
ReadResult ReadMasks(const HeaderBytes& in, int64_t size, BitmapHeader* h) {
    const int64_t infoSize = h->headerEnd - 14;
    h->paletteStart = h->headerEnd;
    if (h->bits == 16) {
        h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
    } else if (h->bits == 32) {
        h->masks[0] = 0xFF0000, h->masks[1] = 0xFF00, h->masks[2] = 0xFF, h->masks[3] = 0xFF000000u;
    }
    if (!HasColourMasks(h->compression)) return ReadResult::Done();
    // A 40-byte header is followed by the masks; longer ones hold them.
    const int maskCount = h->compression == kCompressionAlphaBitFields ? 4 : 3;
    if (infoSize == 40) {
        if (size < 54 + 4 * maskCount) return ReadResult::Refused(ReadFault::kBmpMasksCut);
        h->paletteStart += 4 * maskCount;
    } else if (infoSize < 40 + 4 * maskCount) {
        return ReadResult::Refused(ReadFault::kBmpMasksHeader);
    }
    for (int k = 0; k < 3; ++k) h->masks[k] = in.U32(54 + 4 * k);
    h->masks[3] = maskCount == 4 || infoSize >= 56 ? in.U32(66) : 0;
    return ReadResult::Done();
}

// Where the pixels start and how many palette entries lie ahead of them.
// Plain rows are found where the window finds them (bitmap_layout.h), behind
// the palette biClrUsed claims, so that both read the same pixels of a file
// whose bfOffBits is wrong; the palette is every entry the file holds up to
// those pixels. A bfOffBits past the end of the file is refused.
ReadResult PlacePixels(const HeaderBytes& in, int64_t size, BitmapHeader* h) {
    const uint32_t offBits = in.U32(10);
    if (offBits > size) return ReadResult::Refused(ReadFault::kBmpPixelsPastEnd, {offBits, size});
    const int64_t most = h->bits <= 8 ? int64_t{1} << h->bits : 0;
    const uint32_t clrUsed = h->headerEnd - 14 >= 36 ? in.U32(46) : 0;
    const int64_t claimed = clrUsed == 0 || clrUsed > most ? most : clrUsed;
    h->tableEnd = h->paletteStart + claimed * h->entryBytes;
    const bool runs = IsRunLengthCoded(h->compression);
    h->pixelOffset = offBits >= h->tableEnd ? int64_t{offBits} : h->tableEnd;
    if (h->width <= kMaxImageSide && h->height <= kMaxImageSide) {
        h->stride = BitmapRowStride(h->width, h->bits);
        if (runs) {
            h->pixelsHeld = std::max<int64_t>(0, size - h->pixelOffset);
        } else {
            const BitmapRows rows = LocateBitmapRows(size, offBits, h->tableEnd, h->stride * h->height);
            h->pixelOffset = rows.offset;
            h->pixelsHeld = rows.held;
        }
    }
    if (h->bits <= 8) {
        const int64_t end = std::min(h->pixelOffset, size);
        const int64_t held = std::max<int64_t>(0, (end - h->paletteStart) / h->entryBytes);
        h->paletteEntries = static_cast<int>(std::min(most, held));
        if (h->paletteEntries == 0) return ReadResult::Refused(ReadFault::kBmpNoPalette, {h->bits});
    }
    return ReadResult::Done();
}

// The tool's reading of the headers into `h`, up to the first refusal.
ReadResult ReadKind(const HeaderBytes& in, int64_t size, BitmapHeader* h) {
    ReadResult read = ReadLength(in, size, h);
    if (read.ok) read = ReadSides(in, h);
    if (read.ok) read = CheckCoding(*h);
    if (read.ok) read = ReadMasks(in, size, h);
    if (read.ok) read = PlacePixels(in, size, h);
    return read;
}

}  // namespace

BitmapHeader ParseBitmapHeader(const uint8_t* bytes, size_t count, int64_t fileSize) {
    BitmapHeader h;
    h.fileSize = fileSize;
    uint8_t stored[sizeof h.file + sizeof h.info] = {};
    if (bytes != nullptr) std::memcpy(stored, bytes, std::min(count, sizeof stored));
    std::memcpy(&h.file, stored, sizeof h.file);
    std::memcpy(&h.info, stored + sizeof h.file, sizeof h.info);
    ReadResult read = ReadKind(HeaderBytes{bytes, bytes != nullptr ? count : 0}, fileSize, &h);
    h.refusal = std::move(read.reason);
    h.fault = read.fault;
    return h;
}

int64_t BitmapRowStride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

}  // namespace tarnwell
