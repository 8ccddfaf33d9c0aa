// Pixels with transparency laid over the background the tool is asked for
// (--background), as the readers of every format with an alpha channel do.
#pragma once

#include <cstdint>

#include "picture/decoded_image.h"

namespace tarnwell {

// One row of `width` pixels of `channels` 8-bit samples each (grey, grey and
// alpha, blue green red, or blue green red and alpha; alpha not
// premultiplied) into `out`: `components` bytes a pixel, grey or blue green
// red, each pixel over the request's background.
void ComposeRow(const uint8_t* in, int channels, uint32_t width, const ReadRequest& request, int components,
                uint8_t* out);

// Whether the request's background is grey: a grey picture with
// transparency stays grey over it.
bool GreyBackground(const ReadRequest& request);

}  // namespace tarnwell
