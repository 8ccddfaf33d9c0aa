// The resampling is stb_image_resize's (Debian's libstb-dev), compiled here
// once: its filters are separable and its weights are computed for the
// exact ratio of the sides, so a shrink by any factor takes every source
// pixel into account.
#include "picture/resample.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tarnwell {

namespace {

// `side` x `numerator` / `denominator` rounded to the nearest whole number, at least 1.
int32_t Scaled(int64_t side, int64_t numerator, int64_t denominator) {
    const int64_t n = (2 * side * numerator + denominator) / (2 * denominator);
    return static_cast<int32_t>(std::clamp<int64_t>(n, 1, kMaxImageSide));
}

}  // namespace

Sides TargetSides(const SizeRequest& request, int32_t width, int32_t height) {
    const Sides own{width, height};
    if (width <= 0 || height <= 0) return own;
    Sides wanted = own;
    if (request.maxSide > 0) {
        const int32_t longest = std::max(width, height);
        if (width >= height) {
            wanted = {request.maxSide, Scaled(height, request.maxSide, longest)};
        } else {
            wanted = {Scaled(width, request.maxSide, longest), request.maxSide};
        }
    } else if (request.width > 0 || request.height > 0) {
        // The side whose ratio is the smaller binds: W/w <= H/h when W*h <= H*w.
        const bool widthBinds = request.height == 0 ||
                                (request.width > 0 && int64_t{request.width} * height <= int64_t{request.height} * width);
        wanted = widthBinds ? Sides{request.width, Scaled(height, request.width, width)}
                            : Sides{Scaled(width, request.height, height), request.height};
    } else if (request.percent > 0) {
        wanted = {Scaled(width, request.percent, 100), Scaled(height, request.percent, 100)};
    }
    const bool larger = int64_t{wanted.width} * wanted.height > int64_t{width} * height ||
                        wanted.width > width || wanted.height > height;
    return larger && !request.upscale ? own : wanted;
}

namespace {

// Catmull-Rom (an interpolating cubic, close to Lanczos), each channel on
// its own, edges clamped; rows without fill bytes. Bottom-up rows resample
// as top-down ones do: the filter is the same both ways.
bool Resize(const uint8_t* in, int32_t width, int32_t height, int components, uint8_t* out, int32_t outWidth,
            int32_t outHeight) {
    return stbir_resize_uint8_generic(in, width, height, width * components, out, outWidth, outHeight,
                                      outWidth * components, components, STBIR_ALPHA_CHANNEL_NONE, 0,
                                      STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                                      nullptr) != 0;
}

}  // namespace

bool ResampleImage(DecodedImage* image, int32_t width, int32_t height) {
    if (width == image->width && height == image->height) return true;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(image->components);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[bytes]);
    if (!out || !Resize(image->pixels.get(), image->width, image->height, image->components, out.get(), width, height)) {
        return false;
    }
    image->pixels = std::move(out);
    image->width = width;
    image->height = height;
    return true;
}

bool ResamplePixels(const uint8_t* in, int32_t width, int32_t height, int components, int32_t outWidth,
                    int32_t outHeight, std::vector<uint8_t>* out) {
    try {
        out->resize(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * static_cast<size_t>(components));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return Resize(in, width, height, components, out->data(), outWidth, outHeight);
}

}  // namespace tarnwell
