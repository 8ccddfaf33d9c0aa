#include "picture/orientation.h"

#include <cstring>
#include <new>

namespace tarnwell {

namespace {

// The stored pixel (column, row from the top) that the upright picture
// shows at (x, y): `w` x `h` are the stored sides.
struct Source {
    int32_t column, row;
};

Source StoredPixel(int orientation, int32_t x, int32_t y, int32_t w, int32_t h) {
    switch (orientation) {
        case 2: return {w - 1 - x, y};          // mirrored left to right
        case 3: return {w - 1 - x, h - 1 - y};  // turned half round
        case 4: return {x, h - 1 - y};          // mirrored top to bottom
        case 5: return {y, x};                  // transposed
        case 6: return {y, h - 1 - x};          // shown turned a quarter clockwise
        case 7: return {w - 1 - y, h - 1 - x};  // transversed
        case 8: return {w - 1 - y, x};          // shown turned a quarter counter-clockwise
        default: return {x, y};
    }
}

}  // namespace

bool OrientImage(DecodedImage* image, int orientation) {
    if (orientation < 2 || orientation > 8 || !image->pixels) return true;
    const int32_t w = image->width, h = image->height;
    const int32_t outW = SwapsSides(orientation) ? h : w, outH = SwapsSides(orientation) ? w : h;
    const size_t c = static_cast<size_t>(image->components);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(outW) * static_cast<size_t>(outH) * c]);
    if (!out) return false;
    const size_t outRow = static_cast<size_t>(outW) * c;
    for (int32_t y = 0; y < outH; ++y) {
        // Bottom-up rows: upright row y is stored row outH - 1 - y.
        uint8_t* target = out.get() + static_cast<size_t>(outH - 1 - y) * outRow;
        for (int32_t x = 0; x < outW; ++x) {
            const Source s = StoredPixel(orientation, x, y, w, h);
            std::memcpy(target + static_cast<size_t>(x) * c, image->TopRow(s.row) + static_cast<size_t>(s.column) * c, c);
        }
    }
    image->pixels = std::move(out);
    image->width = outW;
    image->height = outH;
    return true;
}

}  // namespace tarnwell
