// Decoding a JFIF file held in memory (libjpeg-turbo), for showing what a
// coding would write before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwell {

// A decoded picture in the bitmap's own layout: rows bottom-up, each row
// padded to a multiple of four bytes, one byte per pixel for grey pictures
// and blue, green, red for colour ones.
struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;  // 1 (grey) or 3 (colour); 0 when decoding failed
    int32_t stride = 0;         // bytes per row
    std::vector<uint8_t> pixels;
    bool ok() const { return bytesPerPixel != 0; }
};

// Decodes `size` bytes of a baseline or progressive JPEG file. A grey file
// (one component) decodes to one byte per pixel, any other to three. On any
// error of the decoder the result is not ok() and holds no pixels.
DecodedPicture DecodeJpeg(const uint8_t* data, size_t size);

}  // namespace tarnwell
