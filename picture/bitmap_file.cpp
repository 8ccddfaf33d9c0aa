// Reading BMP files into a Picture: the open-time check, the load, and the
// red/blue exchange. Only the palette and device bitmap go through Display.
#include "picture/bitmap_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "picture/file_bytes.h"
#include "picture/picture.h"

namespace tarnwell {

namespace {

constexpr int kHeadersBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);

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

bool IsAcceptableBitmapFile(const char* path, Display& display) {
    if (path == nullptr || path[0] == '\0') return false;
    FilePtr f = OpenForReading(path);
    if (!f) {
        display.ShowMessage(UnableToOpenMessage(path));
        return false;
    }
    const Headers h = ReadHeaders(f.get());
    if (h.file.bfType != kBitmapFileType) {
        display.ShowMessage(NotBitmapMessage(path));
        return false;
    }
    if (h.info.biWidth != h.info.biHeight || h.info.biWidth < 0 || h.info.biWidth % 8 != 0) {
        display.ShowMessage(NotSquareMessage(path));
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

    const int bitCount = infoHeader.biBitCount;
    // Widen before multiplying: a product that does not fit in 32 bits is refused.
    const int64_t sizeImage = int64_t{bitCount / 8} * int64_t{infoHeader.biHeight} * int64_t{infoHeader.biWidth};
    if (sizeImage < 0 || sizeImage > int64_t{UINT32_MAX}) return nullptr;
    infoHeader.biSizeImage = static_cast<uint32_t>(sizeImage);

    std::vector<uint8_t> bitmapInfo(sizeof(BITMAPINFOHEADER) + kColorTableBytes, 0);
    uint8_t* colorTable = bitmapInfo.data() + sizeof(BITMAPINFOHEADER);
    if (bitCount == 8) ReadAt(f.get(), kHeadersBytes, colorTable, kColorTableBytes);
    if (bitCount != 8 && bitCount != 16 && bitCount != 24) return nullptr;
    // A picture with no pixel bytes (a 0 x 0 file) has nothing to show or code.
    if (sizeImage == 0) return nullptr;

    const size_t pixelBytes = static_cast<size_t>(sizeImage);
    if (static_cast<uint64_t>(sizeImage) > SIZE_MAX) return nullptr;
    pixels.reset(new (std::nothrow) uint8_t[pixelBytes]);
    if (!pixels) return nullptr;

    // The pixel array is the last biSizeImage bytes of the file. A file too
    // short to hold them gives what it holds behind its headers; the rest is 0.
    const int64_t fileSize = FileSize(f.get());
    const int64_t headerEnd = kHeadersBytes + (bitCount == 8 ? kColorTableBytes : 0);
    const int64_t start = std::max(fileSize - sizeImage, std::min(headerEnd, fileSize));
    ReadAt(f.get(), start, pixels.get(), pixelBytes);
    f.reset();

    std::memcpy(bitmapInfo.data(), &infoHeader, sizeof infoHeader);
    if (infoHeader.biClrUsed != 0) {
        const int n = static_cast<int>(std::min<uint32_t>(infoHeader.biClrUsed, 256));
        std::vector<PaletteColor> entries(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* c = colorTable + 4 * i;  // blue, green, red, reserved
            entries[static_cast<size_t>(i)] = PaletteColor{c[2], c[1], c[0], 0};
        }
        palette = display_.CreatePalette(entries.data(), n);
        ownsPalette_ = palette != nullptr;
    } else {
        palette = display_.StockPalette();
        ownsPalette_ = false;
    }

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
    uint8_t bitmapInfo[sizeof(BITMAPINFOHEADER) + 4] = {};
    std::memcpy(bitmapInfo, &infoHeader, sizeof infoHeader);
    deviceBitmap = display_.CreateDeviceBitmap(infoHeader, pixels.get(), bitmapInfo, 1, nullptr);
}

}  // namespace tarnwell
