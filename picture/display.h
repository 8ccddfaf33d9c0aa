// What the picture model needs from the window system: palettes, device
// bitmaps and a message box. The Windows build implements it with GDI and
// USER32; tests implement it with a recording fake. Handles are opaque here.
#pragma once

#include <cstdint>
#include <string>

#include "picture/bitmap_headers.h"

namespace tarnwell {

using BitmapHandle = void*;   // HBITMAP on Windows
using PaletteHandle = void*;  // HPALETTE on Windows

// One palette entry in the order GDI's PALETTEENTRY stores it.
struct PaletteColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

class Display {
public:
    virtual ~Display() = default;

    // A logical palette (version 0x300) of `count` entries; null on failure.
    virtual PaletteHandle CreatePalette(const PaletteColor* entries, int count) = 0;
    // The system's default palette. It is never deleted.
    virtual PaletteHandle StockPalette() = 0;
    // Deletes a palette this program made, first putting the stock palette back
    // into the main window's device context if it is still selected there.
    virtual void DeletePalette(PaletteHandle palette) = 0;

    // Makes a device-dependent bitmap from bottom-up DIB pixels. `bitmapInfo`
    // is a BITMAPINFO: `header` followed by `colorCount` four-byte colour
    // entries. When `palette` is not null it is selected into the main
    // window's device context as the foreground palette and realised first.
    // Returns null when the platform cannot make the bitmap.
    virtual BitmapHandle CreateDeviceBitmap(const BITMAPINFOHEADER& header, const uint8_t* pixels,
                                            const uint8_t* bitmapInfo, int colorCount,
                                            PaletteHandle palette) = 0;
    virtual void DeleteBitmap(BitmapHandle bitmap) = 0;

    // Tells the user something: an OK box captioned "Tarnwell" with the
    // information icon, owned by the main window.
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace tarnwell
