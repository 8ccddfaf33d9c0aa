// libFuzzer target: a picture turned and resized as picture/output_shape.h
// does it, from a request, an orientation (carried by an EXIF segment or
// not) and pixels made of the input bytes. The result always has the sides
// TargetSides gives the upright picture, turned whenever the orientation
// would otherwise be lost, and every pixel of its buffer is written (ASan
// and MSan see the rest).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "picture/metadata_segments.h"
#include "picture/output_shape.h"
#include "picture/resample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    tarnwell::DecodedImage image;
    image.width = 1 + data[0] % 96;
    image.height = 1 + data[1] % 96;
    image.components = (data[2] & 1) != 0 ? 3 : 1;
    image.orientation = data[2] >> 4;  // 0 to 15: out of range too
    // An EXIF segment that carries the orientation, as a JPEG's would: a
    // little-endian TIFF header and one IFD entry, Orientation (a SHORT).
    const bool carried = (data[7] & 1) != 0;
    if (carried) {
        const uint8_t exif[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                static_cast<uint8_t>(image.orientation), 0, 0, 0, 0, 0, 0, 0};
        image.segments.push_back(tarnwell::ExifSegment(exif, sizeof exif));
    }
    tarnwell::OutputShape shape;
    switch (data[3] % 4) {
        case 0: shape.size.maxSide = 1 + data[4] % 128; break;
        case 1: shape.size.width = data[4] % 128; shape.size.height = data[5] % 128; break;
        case 2: shape.size.percent = 1 + data[4] % 200; break;
        default: break;
    }
    if (shape.size.width == 0 && shape.size.height == 0 && data[3] % 4 == 1) shape.size.width = 1;
    shape.size.upscale = (data[6] & 1) != 0;
    shape.autoOrient = (data[6] & 2) != 0;
    const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * static_cast<size_t>(image.components);
    image.pixels.reset(new uint8_t[bytes]);
    for (size_t i = 0; i < bytes; ++i) image.pixels[i] = data[8 + i % (size - 8)];
    const bool swaps = image.orientation >= 5 && image.orientation <= 8;
    const tarnwell::Sides upright{swaps ? image.height : image.width, swaps ? image.width : image.height};
    const tarnwell::Sides target = tarnwell::TargetSides(shape.size, upright.width, upright.height);
    const bool resized = target.width != upright.width || target.height != upright.height;
    std::string why;
    if (!tarnwell::ShapeImage(shape, &image, &why)) return 0;
    const bool turned = swaps && (resized || shape.autoOrient || !carried);
    const int32_t w = turned || !swaps ? target.width : target.height, h = turned || !swaps ? target.height : target.width;
    if (image.width != w || image.height != h || image.scaled != resized) std::abort();
    if (!shape.size.upscale && (int64_t{image.width} * image.height > int64_t{upright.width} * upright.height)) std::abort();
    uint64_t sum = 0;
    for (size_t i = 0; i < image.RowBytes() * static_cast<size_t>(image.height); ++i) sum += image.pixels[i];
    return sum == UINT64_MAX ? 1 : 0;
}
