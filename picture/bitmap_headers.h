// The two headers that open every BMP file, laid out byte for byte as the file
// stores them (little-endian, no padding). The Windows build hands these very
// structures to GDI, whose own declarations have the same layout.
#pragma once

#include <cstdint>

namespace tarnwell {

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == 14, "file header is 14 bytes on disk");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "info header is 40 bytes on disk");

// The picture's pixel count, width x height in 64 bits; a top-down bitmap
// (negative height) counts its rows as a bottom-up one does.
inline int64_t PixelCount(const BITMAPINFOHEADER& header) {
    const int64_t height = header.biHeight;
    return int64_t{header.biWidth} * (height < 0 ? -height : height);
}

constexpr uint16_t kBitmapFileType = 0x4D42;  // "BM"

// biCompression values known by name.
constexpr uint32_t kCompressionNone = 0;       // BI_RGB
constexpr uint32_t kCompressionRle8 = 1;       // BI_RLE8
constexpr uint32_t kCompressionRle4 = 2;       // BI_RLE4
constexpr uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS: plain pixels with colour masks
constexpr uint32_t kCompressionJpeg = 4;       // BI_JPEG (24-bit runs in an OS/2 header)
constexpr uint32_t kCompressionPng = 5;        // BI_PNG
constexpr uint32_t kCompressionAlphaBitFields = 6;  // BI_ALPHABITFIELDS: masks with an alpha one

constexpr int kColorTableBytes = 1024;        // 256 entries of blue, green, red, reserved

}  // namespace tarnwell
