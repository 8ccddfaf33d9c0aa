// Reading BMP files into a Picture: the open-time check, the load, and the
// red/blue exchange. Only the palette and device bitmap go through Display.
#include "picture/bitmap_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "picture/file_bytes.h"
#include "picture/pixel_buffer.h"
#include "picture/picture.h"

namespace tarnwell {

namespace {

constexpr int kHeadersBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
constexpr int kColorMaskBytes = 12;  // red, green and blue masks of a BI_BITFIELDS picture

struct Headers {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
};

// Reads the two headers; bytes the file does not hold stay zero.
Headers ReadHeaders(std::FILE* f) {
    uint8_t raw[kHeadersBytes];
    ReadAt(f, 0, raw, sizeof raw);
    Headers h;
    std::memcpy(&h.file, raw, sizeof h.file);
    std::memcpy(&h.info, raw + sizeof h.file, sizeof h.info);
    return h;
}

// Fills the colour entries of the BITMAPINFO. An 8-bit file's 256 entries sit
// behind its whole info header; a 16-bit file with colour masks keeps them
// directly behind the first 40 header bytes (inside a longer header too),
// where GDI expects them. Other files give no colour entries.
void ReadColorEntries(std::FILE* f, const BITMAPINFOHEADER& info, int64_t headerEnd, uint8_t* entries) {
    if (info.biBitCount == 8) {
        ReadAt(f, headerEnd, entries, kColorTableBytes);
    } else if (info.biBitCount == 16 && info.biCompression == kCompressionBitFields) {
        ReadAt(f, kHeadersBytes, entries, kColorMaskBytes);
    }
}

PaletteHandle MakePalette(Display& display, const uint8_t* colorTable, uint32_t clrUsed, bool* owned) {
    if (clrUsed == 0) {
        *owned = false;
        return display.StockPalette();
    }
    const int n = static_cast<int>(std::min<uint32_t>(clrUsed, 256));
    std::vector<PaletteColor> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const uint8_t* c = colorTable + 4 * i;  // blue, green, red, reserved
        entries[static_cast<size_t>(i)] = PaletteColor{c[2], c[1], c[0], 0};
    }
    PaletteHandle palette = display.CreatePalette(entries.data(), n);
    *owned = palette != nullptr;
    return palette;
}

}  // namespace

std::string UnableToOpenMessage(const std::string& path) {
    return "Unable to open file " + path;
}

std::string NotBitmapMessage(const std::string& path) {
    return "The file " + path + " is not a valid Bitmap file";
}

std::string NotSquareMessage(const std::string& path) {
    return "The file " + path + " is invalid. The picture must be a square and the dimensions a power of 2";
}

std::string CompressedMessage(const std::string& path) {
    return "The file " + path + " is compressed. Only uncompressed bitmaps can be opened";
}

bool IsUncompressedPixelArray(const BITMAPINFOHEADER& info) {
    return info.biCompression == kCompressionNone ||
           (info.biCompression == kCompressionBitFields && info.biBitCount == 16);
}

int64_t InfoHeaderEnd(const BITMAPINFOHEADER& info) {
    return int64_t{sizeof(BITMAPFILEHEADER)} + std::max<int64_t>(info.biSize, sizeof(BITMAPINFOHEADER));
}

int64_t PixelArrayOffset(int64_t fileSize, uint32_t offBits, int64_t headerEnd, int64_t sizeImage) {
    const bool offBitsUsable = offBits >= headerEnd && offBits <= fileSize;
    if (offBitsUsable && fileSize - offBits >= sizeImage) return offBits;
    if (fileSize - sizeImage >= headerEnd) return fileSize - sizeImage;
    // Truncated: the rows start where the file says, or right after the headers.
    // Bytes past the end of the file read as zero.
    return offBitsUsable ? int64_t{offBits} : headerEnd;
}

bool IsAcceptableBitmapFile(const char* path, Display& display) {
    if (path == nullptr || path[0] == '\0') return false;
    FilePtr f = OpenForReading(path);
    if (!f) {
        display.ShowMessage(UnableToOpenMessage(path));
        return false;
    }
    const Headers h = ReadHeaders(f.get());
    f.reset();
    if (h.file.bfType != kBitmapFileType) {
        display.ShowMessage(NotBitmapMessage(path));
        return false;
    }
    if (h.info.biWidth != h.info.biHeight || h.info.biWidth < 0 || h.info.biWidth % 8 != 0) {
        display.ShowMessage(NotSquareMessage(path));
        return false;
    }
    if (!IsUncompressedPixelArray(h.info)) {
        display.ShowMessage(CompressedMessage(path));
        return false;
    }
    return true;
}

BitmapHandle Picture::LoadBitmapFile() {
    FilePtr f = OpenForReading(path.c_str());
    if (!f) return nullptr;
    const Headers h = ReadHeaders(f.get());
    fileHeader = h.file;
    if (fileHeader.bfType != kBitmapFileType) return nullptr;
    infoHeader = h.info;
    const int64_t headerEnd = InfoHeaderEnd(infoHeader);
    // What the picture holds is the 40-byte header, and GDI reads biSize to
    // find the colour entries behind it: a longer header is held as its
    // first 40 bytes, so it shows exactly like the classic layout.
    infoHeader.biSize = sizeof(BITMAPINFOHEADER);

    const int bitCount = infoHeader.biBitCount;
    // Sides are never negative here (the check refuses them); a product that
    // does not fit in 32 bits is refused. Widen before multiplying.
    if (infoHeader.biWidth < 0 || infoHeader.biHeight < 0) return nullptr;
    const int64_t sizeImage = int64_t{bitCount / 8} * int64_t{infoHeader.biHeight} * int64_t{infoHeader.biWidth};
    if (sizeImage > int64_t{UINT32_MAX} || static_cast<uint64_t>(sizeImage) > SIZE_MAX) return nullptr;
    infoHeader.biSizeImage = static_cast<uint32_t>(sizeImage);

    std::vector<uint8_t> bitmapInfo(sizeof(BITMAPINFOHEADER) + kColorTableBytes, 0);
    uint8_t* colorTable = bitmapInfo.data() + sizeof(BITMAPINFOHEADER);
    ReadColorEntries(f.get(), infoHeader, headerEnd, colorTable);
    if (bitCount != 8 && bitCount != 16 && bitCount != 24) return nullptr;
    // A picture with no pixel bytes (a 0 x 0 file) has nothing to show or code.
    if (sizeImage == 0) return nullptr;

    const size_t pixelBytes = static_cast<size_t>(sizeImage);
    pixels = NewPixelBuffer(pixelBytes);
    if (!pixels) return nullptr;
    const int64_t start = PixelArrayOffset(FileSize(f.get()), fileHeader.bfOffBits, headerEnd, sizeImage);
    ReadAt(f.get(), start, pixels.get(), pixelBytes);
    f.reset();

    // GDI reads biClrUsed colour entries behind the header; this BITMAPINFO holds 256.
    BITMAPINFOHEADER described = infoHeader;
    described.biClrUsed = std::min<uint32_t>(described.biClrUsed, 256);
    std::memcpy(bitmapInfo.data(), &described, sizeof described);
    palette = MakePalette(display_, colorTable, infoHeader.biClrUsed, &ownsPalette_);
    BitmapHandle bitmap = display_.CreateDeviceBitmap(infoHeader, pixels.get(), bitmapInfo.data(), 256, palette);
    bytesPerPixel = bitCount / 8;
    return bitmap;
}

void Picture::SwapRedBlue() {
    if (!pixels) return;
    const uint32_t size = infoHeader.biSizeImage;
    uint8_t* p = pixels.get();
    for (uint32_t offset = 0; size >= 3 && offset <= size - 3; offset += 3) {
        std::swap(p[offset], p[offset + 2]);
    }
    if (deviceBitmap != nullptr) display_.DeleteBitmap(deviceBitmap);
    // One colour entry of zeros and no palette: the bits are read as they are.
    // A 16-bit picture with colour masks makes GDI read three entries, so the
    // buffer always holds three and the count says how many are handed over.
    uint8_t bitmapInfo[sizeof(BITMAPINFOHEADER) + kColorMaskBytes] = {};
    std::memcpy(bitmapInfo, &infoHeader, sizeof infoHeader);
    const int colorCount = infoHeader.biCompression == kCompressionBitFields ? 3 : 1;
    deviceBitmap = display_.CreateDeviceBitmap(infoHeader, pixels.get(), bitmapInfo, colorCount, nullptr);
}

}  // namespace tarnwell
