// A picture brought to the size the tool was asked for: the sides that
// --max-side, --resize and --scale give, and the pixels resampled to them.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/decoded_image.h"

namespace tarnwell {

struct Sides {
    int32_t width = 0;
    int32_t height = 0;
};

// The sides `request` gives a picture of `width` x `height`: the aspect kept,
// the side the request fixes exact and the other rounded to the nearest
// pixel (at least 1). Without `upscale` a picture is never made larger: a
// request it already fits keeps its own sides.
Sides TargetSides(const SizeRequest& request, int32_t width, int32_t height);

// Resamples `image` to `width` x `height` with a Catmull-Rom filter (an
// interpolating cubic, close to Lanczos), each channel on its own, edges
// clamped. False, with the image as it was, when memory runs out.
bool ResampleImage(DecodedImage* image, int32_t width, int32_t height);

// The same on rows of `components` bytes a pixel without fill bytes, `in`
// of `width` x `height` into `out` of `outWidth` x `outHeight` (replaced).
// False when memory runs out.
bool ResamplePixels(const uint8_t* in, int32_t width, int32_t height, int components, int32_t outWidth,
                    int32_t outHeight, std::vector<uint8_t>* out);

}  // namespace tarnwell
