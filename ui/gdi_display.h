// Display on GDI and USER32: palettes, device bitmaps made through the main
// window's device context, and message boxes owned by the main window.
#pragma once

#include "picture/display.h"

namespace tarnwell::ui {

class GdiDisplay : public Display {
public:
    PaletteHandle CreatePalette(const PaletteColor* entries, int count) override;
    PaletteHandle StockPalette() override;
    void DeletePalette(PaletteHandle palette) override;
    BitmapHandle CreateDeviceBitmap(const BITMAPINFOHEADER& header, const uint8_t* pixels, const uint8_t* bitmapInfo,
                                    int colorCount, PaletteHandle palette) override;
    void DeleteBitmap(BitmapHandle bitmap) override;
    void ShowMessage(const std::string& text) override;
};

}  // namespace tarnwell::ui
