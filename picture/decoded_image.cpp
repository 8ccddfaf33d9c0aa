/*
 * Checks a picture's size, allocates its pixels, and describes or converts them for the coder.
 * AllocateImage runs CheckImageSize itself, before it touches the image. The sides and components
 * it sets must keep matching the buffer, since later steps compute offsets from them.
 */
#include "picture/decoded_image.h"

#include <new>

namespace tarnwell {

int64_t DefaultMaxPixels(int components) {
    return sizeof(void*) == 4 ? (int64_t{1} << 30) / components : int64_t{1} << 32;
}

ReadResult CheckImageSize(int64_t width, int64_t height, int components, const ReadRequest& request) {
    if (width <= 0 || height <= 0) return ReadResult::Refused(ReadFault::kSideOfZero);
    if (width > kMaxImageSide || height > kMaxImageSide) {
        return ReadResult::Refused(ReadFault::kSidesPastJpeg, {width, height});
    }
    const int64_t limit = request.maxPixels > 0 ? request.maxPixels : DefaultMaxPixels(components);
    // Both sides are at most 65500 here, so the product, at most 4290250000, cannot overflow
    // int64_t.
    if (width * height > limit) {
        return ReadResult::Refused(ReadFault::kPixelLimit, {width, height, limit});
    }
    return ReadResult::Done();
}

ReadResult AllocateImage(int64_t width, int64_t height, int components, const ReadRequest& request,
                         DecodedImage* image) {
    if (ReadResult checked = CheckImageSize(width, height, components, request); !checked.ok) return checked;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * components;
    // A request can raise the limit past a 32-bit address space: 40000 x 40000 in colour needs
    // 4800000000 bytes, more than SIZE_MAX there.
    if (bytes > SIZE_MAX) return ReadResult::Refused(ReadFault::kPastMemory);
    image->pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (!image->pixels) {
        return ReadResult::Refused(ReadFault::kPixelsMemory, {bytes});
    }
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->components = components;
    return ReadResult::Done();
}

BITMAPINFOHEADER CoderHeader(const DecodedImage& image) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = image.width;
    header.biHeight = image.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(8 * image.components);
    return header;
}

void ConvertToGrey(DecodedImage* image) {
    if (image->components != 3) return;
    const size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    uint8_t* p = image->pixels.get();
    // Works in place only in ascending order: pixel 1 is read from bytes 3 to 5 and written to
    // byte 1, so no unread pixel is overwritten.
    for (size_t i = 0; i < n; ++i) p[i] = Luminance(p[3 * i + 2], p[3 * i + 1], p[3 * i]);
    image->components = 1;
}

}  // namespace tarnwell
