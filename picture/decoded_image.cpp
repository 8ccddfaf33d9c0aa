/*
 * Guards the making of a picture's pixel buffer and reduces colour to grey within it.
 * AllocateImage runs CheckImageSize first, so an oversized picture costs no memory, and fills in
 * the image's sides only once the buffer exists. ConvertToGrey relies on those sides and on the
 * buffer they describe.
 */
#include "picture/decoded_image.h"

#include <new>

namespace tarnwell {

int64_t DefaultMaxPixels(int components) {
    return sizeof(void*) == 4 ? (int64_t{1} << 30) / components : int64_t{1} << 32;
}

ReadResult CheckImageSize(int64_t width, int64_t height, int components, const ReadRequest& request) {
    if (width <= 0 || height <= 0) return ReadResult::Refused("the picture has no pixels (a side of 0)");
    if (width > kMaxImageSide || height > kMaxImageSide) {
        return ReadResult::Refused(std::to_string(width) + " x " + std::to_string(height) +
                                   " pixels; JPEG takes sides of at most 65500");
    }
    const int64_t limit = request.maxPixels > 0 ? request.maxPixels : DefaultMaxPixels(components);
    // Both sides are at most 65500 here, so the product is at most 4,290,250,000 and cannot
    // overflow 64 bits.
    if (width * height > limit) {
        return ReadResult::Refused(std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                                   std::to_string(limit) + " this program takes (--max-pixels sets the limit)");
    }
    return ReadResult::Done();
}

ReadResult AllocateImage(int64_t width, int64_t height, int components, const ReadRequest& request,
                         DecodedImage* image) {
    if (ReadResult checked = CheckImageSize(width, height, components, request); !checked.ok) return checked;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * components;
    // Matters where size_t has 32 bits: with a raised limit, 65500 x 65500 in colour needs
    // 12,870,750,000 bytes, which the cast below would cut short.
    if (bytes > SIZE_MAX) return ReadResult::Refused("too large for this program's memory");
    image->pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (!image->pixels) {
        return ReadResult::Refused("not enough memory for its " + std::to_string(bytes) + " bytes of pixels");
    }
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->components = components;
    return ReadResult::Done();
}

void ConvertToGrey(DecodedImage* image) {
    if (image->components != 3) return;
    const size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    uint8_t* p = image->pixels.get();
    // Works front to back in one buffer: pixel i is read from bytes 3i to 3i+2 and written to byte
    // i, so no unread pixel is overwritten.
    for (size_t i = 0; i < n; ++i) p[i] = Luminance(p[3 * i + 2], p[3 * i + 1], p[3 * i]);
    image->components = 1;
}

}  // namespace tarnwell
