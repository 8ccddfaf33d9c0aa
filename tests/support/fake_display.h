// A Display that makes nothing real and records what it was asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "picture/display.h"

namespace tarnwell::test {

class FakeDisplay : public Display {
public:
    struct BitmapRequest {
        BITMAPINFOHEADER header;
        std::vector<uint8_t> bitmapInfo;  // header and colour entries as handed over
        PaletteHandle palette;
    };

    PaletteHandle CreatePalette(const PaletteColor* entries, int count) override;
    PaletteHandle StockPalette() override { return &stockPalette; }
    void DeletePalette(PaletteHandle palette) override { deletedPalettes.push_back(palette); }
    BitmapHandle CreateDeviceBitmap(const BITMAPINFOHEADER& header, const uint8_t* pixels, const uint8_t* bitmapInfo,
                                    int colorCount, PaletteHandle palette) override;
    void DeleteBitmap(BitmapHandle bitmap) override { deletedBitmaps.push_back(bitmap); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    // Live handles: made and not yet deleted (the stock palette never counts).
    int LiveBitmaps() const { return static_cast<int>(bitmaps.size() - deletedBitmaps.size()); }
    int LivePalettes() const { return static_cast<int>(palettes.size() - deletedPalettes.size()); }

    bool failBitmaps = false;
    char stockPalette = 0;
    std::vector<std::vector<PaletteColor>> palettes;
    std::vector<BitmapRequest> bitmaps;
    std::vector<PaletteHandle> deletedPalettes;
    std::vector<BitmapHandle> deletedBitmaps;
    std::vector<std::string> messages;

private:
    std::vector<std::unique_ptr<char>> handles_;
    void* NewHandle();
};

}  // namespace tarnwell::test
