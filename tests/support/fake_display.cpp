/*
 * Answers creation calls with unique dummy handles and records the requests in public vectors for
 * tests to inspect.
 */
#include "tests/support/fake_display.h"

#include <cstring>

namespace tarnwell::test {

void* FakeDisplay::NewHandle() {
    // Handles stay allocated after deletion, so no address is given out twice.
    handles_.push_back(std::make_unique<char>(0));
    return handles_.back().get();
}

PaletteHandle FakeDisplay::CreatePalette(const PaletteColor* entries, int count) {
    palettes.emplace_back(entries, entries + count);
    return NewHandle();
}

BitmapHandle FakeDisplay::CreateDeviceBitmap(const BITMAPINFOHEADER& header, const uint8_t*, const uint8_t* bitmapInfo,
                                             int colorCount, PaletteHandle palette) {
    // A refused bitmap is not recorded and so does not count as live.
    if (failBitmaps) return nullptr;
    BitmapRequest request{header, {}, palette};
    request.bitmapInfo.assign(bitmapInfo, bitmapInfo + sizeof(BITMAPINFOHEADER) + 4 * colorCount);
    bitmaps.push_back(std::move(request));
    return NewHandle();
}

}  // namespace tarnwell::test
