// Reading BMP files into a Picture: the open-time check, the load, and the
// red/blue exchange. Only the palette and device bitmap go through Display.
#include "picture/bitmap_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "files/file_bytes.h"
#include "picture/bitmap_parsed_header.h"
#include "picture/pixel_buffer.h"
#include "picture/picture.h"

namespace tarnwell {

namespace {

constexpr int kColorMaskBytes = 12;  // red, green and blue masks of a BI_BITFIELDS picture

// The headers of the open file `f`, from its first 54 bytes: the window
// reads the stored fields of the classic layout, nothing further.
BitmapHeader ReadHeaders(std::FILE* f) {
    uint8_t raw[kHeadersBytes];
    const size_t got = ReadAt(f, 0, raw, sizeof raw);
    return ParseBitmapHeader(raw, got, FileSize(f));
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

bool IsAcceptableBitmapFile(const char* path, Display& display) {
    if (path == nullptr || path[0] == '\0') return false;
    return IsAcceptableBitmapStream(OpenForReading(path), path, display);
}

BitmapLayout CheckBitmapStream(FilePtr f) {
    if (!f) {
        BitmapLayout unopened;
        unopened.fault = BitmapFault::kUnableToOpen;
        return unopened;
    }
    const BitmapHeader h = ReadHeaders(f.get());
    return InspectBitmap(h.file, h.info, h.fileSize);
}

bool IsAcceptableBitmapStream(FilePtr f, const char* path, Display& display) {
    const BitmapLayout layout = CheckBitmapStream(std::move(f));
    if (layout.fault == BitmapFault::kNone) return true;
    display.ShowMessage(FaultMessage(path, layout));
    return false;
}

BitmapHandle Picture::LoadBitmapFile() {
    FilePtr f = source_ ? std::move(source_) : OpenForReading(path.c_str());
    if (!f) {
        fileLayout.fault = BitmapFault::kUnableToOpen;
        return nullptr;
    }
    const BitmapHeader h = ReadHeaders(f.get());
    // Everything the headers claim is checked against the file before
    // anything is allocated; the file may have changed since the check.
    fileLayout = InspectForLoad(h.file, h.info, h.fileSize);
    TakeHeaders(h.file, h.info);
    if (fileLayout.fault == BitmapFault::kNotBitmap) return nullptr;
    if (fileLayout.fault != BitmapFault::kNone && fileLayout.fault != BitmapFault::kBitCount &&
        fileLayout.fault != BitmapFault::kNoPixels) {
        return nullptr;
    }

    std::vector<uint8_t> colorEntries(kColorTableBytes, 0);
    ReadColorEntries(f.get(), infoHeader, fileLayout.headerEnd, colorEntries.data());
    // Other bit counts, and a 0 x 0 picture, have nothing to show or code.
    if (fileLayout.fault != BitmapFault::kNone) return nullptr;

    const size_t pixelBytes = static_cast<size_t>(fileLayout.sizeImage);
    pixels = NewPixelBuffer(pixelBytes);
    if (!pixels) {
        fileLayout.fault = BitmapFault::kOutOfMemory;
        return nullptr;
    }
    ReadAt(f.get(), fileLayout.pixelOffset, pixels.get(), pixelBytes);
    f.reset();
    return MakeDeviceBitmap(colorEntries.data());
}

void Picture::TakeHeaders(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info) {
    fileHeader = file;
    if (fileLayout.fault == BitmapFault::kNotBitmap) return;
    infoHeader = info;
    // What the picture holds is the 40-byte header, and GDI reads biSize to
    // find the colour entries behind it: a longer header is held as its
    // first 40 bytes, so it shows exactly like the classic layout.
    infoHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (fileLayout.sizeImage <= int64_t{UINT32_MAX}) infoHeader.biSizeImage = static_cast<uint32_t>(fileLayout.sizeImage);
}

BitmapHandle Picture::MakeDeviceBitmap(const uint8_t* colorEntries) {
    // GDI reads biClrUsed colour entries behind the header; this BITMAPINFO holds 256.
    std::vector<uint8_t> bitmapInfo(sizeof(BITMAPINFOHEADER) + kColorTableBytes, 0);
    BITMAPINFOHEADER described = infoHeader;
    described.biClrUsed = std::min<uint32_t>(described.biClrUsed, 256);
    std::memcpy(bitmapInfo.data(), &described, sizeof described);
    std::memcpy(bitmapInfo.data() + sizeof described, colorEntries, kColorTableBytes);
    palette = MakePalette(display_, colorEntries, infoHeader.biClrUsed, &ownsPalette_);
    BitmapHandle bitmap = display_.CreateDeviceBitmap(infoHeader, pixels.get(), bitmapInfo.data(), 256, palette);
    bytesPerPixel = infoHeader.biBitCount / 8;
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
