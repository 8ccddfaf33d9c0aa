#include "ui/gdi_display.h"

#include <windows.h>

#include <vector>

#include "ui/app.h"
#include "ui/scoped_win.h"

namespace tarnwell::ui {

namespace {

// The main window's own device context (its class has CS_OWNDC), or the
// screen's while no main window exists yet.
class MainWindowDc : public ScopedGetDC {
public:
    MainWindowDc() : ScopedGetDC(App().mainWindow) {}
};

}  // namespace

PaletteHandle GdiDisplay::CreatePalette(const PaletteColor* entries, int count) {
    if (count <= 0) return nullptr;
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) {
        logical->palPalEntry[i].peRed = entries[i].red;
        logical->palPalEntry[i].peGreen = entries[i].green;
        logical->palPalEntry[i].peBlue = entries[i].blue;
        logical->palPalEntry[i].peFlags = entries[i].flags;
    }
    return ::CreatePalette(logical);
}

PaletteHandle GdiDisplay::StockPalette() { return GetStockObject(DEFAULT_PALETTE); }

void GdiDisplay::DeletePalette(PaletteHandle palette) {
    if (palette == nullptr || palette == StockPalette()) return;
    {
        MainWindowDc dc;
        // A palette still selected into a device context cannot be deleted.
        if (dc.get() != nullptr && GetCurrentObject(dc.get(), OBJ_PAL) == palette) {
            SelectPalette(dc.get(), static_cast<HPALETTE>(StockPalette()), FALSE);
        }
    }
    DeleteObject(static_cast<HPALETTE>(palette));
}

BitmapHandle GdiDisplay::CreateDeviceBitmap(const tarnwell::BITMAPINFOHEADER& header, const uint8_t* pixels,
                                            const uint8_t* bitmapInfo, int /*colorCount*/, PaletteHandle palette) {
    MainWindowDc dc;
    if (dc.get() == nullptr) return nullptr;
    // The palette stays selected and realised in the main window's own context,
    // which paints the picture with it; DeletePalette selects it out again.
    if (palette != nullptr) {
        SelectPalette(dc.get(), static_cast<HPALETTE>(palette), FALSE);
        RealizePalette(dc.get());
    }
    // Our packed headers have GDI's layout byte for byte.
    return CreateDIBitmap(dc.get(), reinterpret_cast<const ::BITMAPINFOHEADER*>(&header), CBM_INIT, pixels,
                          reinterpret_cast<const BITMAPINFO*>(bitmapInfo), DIB_RGB_COLORS);
}

void GdiDisplay::DeleteBitmap(BitmapHandle bitmap) {
    if (bitmap != nullptr) DeleteObject(static_cast<HBITMAP>(bitmap));
}

void GdiDisplay::ShowMessage(const std::string& text) {
    MessageBoxA(App().mainWindow, text.c_str(), "Tarnwell", MB_OK | MB_ICONINFORMATION);
}

}  // namespace tarnwell::ui
