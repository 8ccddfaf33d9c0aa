#include "picture/bitmap_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tarnwell {

namespace {

constexpr bool kThirtyTwoBitProgram = sizeof(void*) == 4;

// The parts of the layout both inspections share: headers, sizes and where
// the pixels are, from the first of these faults on.
BitmapLayout Locate(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, int64_t fileSize) {
    BitmapLayout layout;
    layout.fileSize = fileSize;
    layout.headerEnd = InfoHeaderEnd(info);
    layout.sizeImage = PixelArrayBytes(info);
    layout.bitCount = info.biBitCount;
    if (fileSize < kHeadersBytes) {
        layout.fault = BitmapFault::kHeadersCut;
        return layout;
    }
    if (layout.headerEnd > fileSize) {
        layout.fault = BitmapFault::kHeaderTooLong;
        return layout;
    }
    const int64_t tableEnd = ColorTableEnd(info, layout.headerEnd);
    const BitmapRows rows = LocateBitmapRows(fileSize, file.bfOffBits, tableEnd, layout.sizeImage);
    layout.pixelOffset = rows.offset;
    layout.pixelsHeld = rows.held;
    // A bit count the reader does not know makes the array's size meaningless:
    // that, not the bytes it seems to lack, is what is wrong with the file.
    const bool pixelsFault = layout.pixelsHeld < layout.sizeImage || layout.sizeImage > MaxPixelArrayBytes();
    if (pixelsFault && !IsReadableBitCount(info.biBitCount)) {
        layout.fault = BitmapFault::kBitCount;
    } else if (layout.pixelsHeld < layout.sizeImage) {
        layout.fault = BitmapFault::kIncomplete;
    } else if (layout.sizeImage > MaxPixelArrayBytes()) {
        layout.fault = BitmapFault::kTooLarge;
    }
    return layout;
}

}  // namespace

std::string UnableToOpenMessage(const std::string& path) { return "Unable to open file " + path; }

std::string NotBitmapMessage(const std::string& path) { return "The file " + path + " is not a valid Bitmap file"; }

// The check behind this refusal is a square side that is a multiple of 8
// (24 x 24 and 40 x 40 open), not a power of 2. The text is the product's own,
// word for word, and users and scripts know it: keep it as it is.
std::string NotSquareMessage(const std::string& path) {
    return "The file " + path + " is invalid. The picture must be a square and the dimensions a power of 2";
}

std::string CompressedMessage(const std::string& path) {
    return "The file " + path + " is compressed. Only uncompressed bitmaps can be opened";
}

// BMP rows are filled up to a multiple of 4 bytes. The open-time check lets in
// only sides that are multiples of 8, so every row (side, 2 x side or 3 x side
// bytes) is already a multiple of 8 bytes: the rows lie back to back with no
// fill, and the array is bytes per pixel x width x height.
int64_t PixelArrayBytes(const BITMAPINFOHEADER& info) {
    const int32_t width = info.biWidth, height = info.biHeight;  // copied out of the packed header
    const uint64_t cells = static_cast<uint64_t>(width > 0 ? width : 0) *
                           static_cast<uint64_t>(height > 0 ? height : 0);  // below 2^62
    const uint64_t bytesPerCell = info.biBitCount / 8u;
    if (bytesPerCell != 0 && cells > static_cast<uint64_t>(INT64_MAX) / bytesPerCell) return INT64_MAX;
    return static_cast<int64_t>(cells * bytesPerCell);
}

int64_t MaxPixelArrayBytes() { return kThirtyTwoBitProgram ? int64_t{1} << 30 : int64_t{UINT32_MAX}; }

int64_t InfoHeaderEnd(const BITMAPINFOHEADER& info) {
    return int64_t{sizeof(BITMAPFILEHEADER)} + std::max<int64_t>(info.biSize, sizeof(BITMAPINFOHEADER));
}

int64_t ColorTableEnd(const BITMAPINFOHEADER& info, int64_t headerEnd) {
    if (info.biBitCount != 8) return headerEnd;
    const uint32_t clrUsed = info.biClrUsed;  // copied out of the packed header
    const uint32_t entries = clrUsed == 0 || clrUsed > 256u ? 256u : clrUsed;
    return headerEnd + 4 * int64_t{entries};
}

bool IsReadableBitCount(int bitCount) { return bitCount == 8 || bitCount == 16 || bitCount == 24; }

int64_t PixelArrayOffset(int64_t fileSize, uint32_t offBits, int64_t tableEnd, int64_t sizeImage) {
    // An offset inside the headers or the colour entries would read them as pixels.
    const bool offBitsUsable = offBits >= tableEnd && offBits <= fileSize;
    if (offBitsUsable && fileSize - offBits >= sizeImage) return offBits;
    // Many writers end the pixel array exactly at the end of the file, whatever
    // bfOffBits says; the array may not reach back into the colour entries.
    if (fileSize - sizeImage >= tableEnd) return fileSize - sizeImage;
    return offBitsUsable ? int64_t{offBits} : tableEnd;
}

BitmapRows LocateBitmapRows(int64_t fileSize, uint32_t offBits, int64_t tableEnd, int64_t bytes) {
    BitmapRows rows;
    rows.offset = PixelArrayOffset(fileSize, offBits, tableEnd, bytes);
    rows.held = std::clamp<int64_t>(fileSize - rows.offset, 0, bytes);
    return rows;
}

bool IsUncompressedPixelArray(const BITMAPINFOHEADER& info) {
    return info.biCompression == kCompressionNone ||
           (info.biCompression == kCompressionBitFields && (info.biBitCount == 16 || info.biBitCount == 32));
}

BitmapLayout InspectBitmap(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, int64_t fileSize) {
    BitmapLayout refused;
    refused.fileSize = fileSize;
    if (file.bfType != kBitmapFileType) {
        refused.fault = BitmapFault::kNotBitmap;
        return refused;
    }
    // The sides of a file cut inside its headers read as zero: it is incomplete, not "not square".
    if (fileSize < kHeadersBytes) return Locate(file, info, fileSize);
    if (info.biWidth != info.biHeight || info.biWidth < 0 || info.biWidth % 8 != 0) {
        refused.fault = BitmapFault::kNotSquare;
        return refused;
    }
    if (!IsUncompressedPixelArray(info)) {
        refused.fault = BitmapFault::kCompressed;
        return refused;
    }
    return Locate(file, info, fileSize);
}

BitmapLayout InspectForLoad(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, int64_t fileSize) {
    BitmapLayout layout;
    layout.fileSize = fileSize;
    if (file.bfType != kBitmapFileType) {
        layout.fault = BitmapFault::kNotBitmap;
        return layout;
    }
    if (fileSize >= kHeadersBytes && (info.biWidth < 0 || info.biHeight < 0)) {
        layout.fault = BitmapFault::kNotSquare;
        return layout;
    }
    layout = Locate(file, info, fileSize);
    if (layout.fault != BitmapFault::kNone) return layout;
    if (!IsReadableBitCount(info.biBitCount)) {
        layout.fault = BitmapFault::kBitCount;
    } else if (layout.sizeImage == 0) {
        layout.fault = BitmapFault::kNoPixels;
    }
    return layout;
}

std::string FaultDetail(const BitmapLayout& layout) {
    const long long held = layout.pixelsHeld, needed = layout.sizeImage;
    switch (layout.fault) {
        case BitmapFault::kHeadersCut:
            return FaultText(layout.fault, {std::max<long long>(layout.fileSize, 0), kHeadersBytes});
        case BitmapFault::kHeaderTooLong:
            return FaultText(layout.fault, {layout.headerEnd - static_cast<long long>(sizeof(BITMAPFILEHEADER)),
                                            layout.fileSize});
        case BitmapFault::kIncomplete:
            // A product past the 64-bit range cannot be named.
            if (needed == INT64_MAX) return FaultText(ReadFault::kIncompleteUncounted, {held});
            return FaultText(layout.fault, {held, needed});
        case BitmapFault::kTooLarge:
            if (needed == INT64_MAX) return FaultText(ReadFault::kTooLargeUncounted);  // claimed by a stream
            return FaultText(kThirtyTwoBitProgram ? ReadFault::kTooLargeFor32Bits : ReadFault::kTooLarge,
                             {needed, MaxPixelArrayBytes()});
        case BitmapFault::kBitCount: return FaultText(layout.fault, {layout.bitCount});
        case BitmapFault::kNoPixels: return FaultText(layout.fault);
        case BitmapFault::kOutOfMemory: return FaultText(layout.fault, {needed});
        default: break;  // faults that need no figures
    }
    return std::string();
}

std::string FaultMessage(const std::string& path, const BitmapLayout& layout) {
    switch (layout.fault) {
        case BitmapFault::kNone: return std::string();
        case BitmapFault::kUnableToOpen: return UnableToOpenMessage(path);
        case BitmapFault::kNotBitmap: return NotBitmapMessage(path);
        case BitmapFault::kNotSquare: return NotSquareMessage(path);
        case BitmapFault::kCompressed: return CompressedMessage(path);
        case BitmapFault::kNoPixels:
        case BitmapFault::kOutOfMemory:
            return "The file " + path + " could not be loaded: " + FaultDetail(layout);
        default: return "The file " + path + " is " + FaultDetail(layout);
    }
}

}  // namespace tarnwell
