// The command line's stand-in for the window system: messages are collected
// for the input's report (several inputs run at once, so nothing is printed
// here), and no palette or device bitmap is made (the pixels are all it needs).
#pragma once

#include <string>

#include "picture/display.h"

namespace tarnwell::cli {

class ConsoleDisplay : public Display {
public:
    PaletteHandle CreatePalette(const PaletteColor*, int) override { return nullptr; }
    PaletteHandle StockPalette() override { return nullptr; }
    void DeletePalette(PaletteHandle) override {}
    BitmapHandle CreateDeviceBitmap(const BITMAPINFOHEADER&, const uint8_t*, const uint8_t*, int,
                                    PaletteHandle) override {
        return nullptr;
    }
    void DeleteBitmap(BitmapHandle) override {}
    void ShowMessage(const std::string& text) override { messages += text + "\n"; }

    std::string messages;
};

}  // namespace tarnwell::cli
