// The full search over a JPEG file's candidates for --min-quality, each made
// as --max-side of its side makes it: the file decoded for that side (the
// reader's reduced scale), turned upright and resampled to the side. Slow
// and plainly right: the shrink search is held to it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "picture/output_shape.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/full_search.h"

namespace tarnwell::test {

// The JPEG file `jpeg` read as --max-side `side` reads it, before it is
// shaped: at the decoder's scale for that side (0: its own size).
inline DecodedImage DecodedFor(const std::vector<uint8_t>& jpeg, int32_t side) {
    DecodedImage image;
    ReadRequest request;
    request.size.maxSide = side;
    EXPECT_TRUE(ReadImage(jpeg.data(), jpeg.size(), request, &image).ok);
    return image;
}

// The picture --max-side `side` codes: read, turned upright and resampled.
inline DecodedImage ShapedFor(const std::vector<uint8_t>& jpeg, int32_t side) {
    DecodedImage image = DecodedFor(jpeg, side);
    std::string why;
    EXPECT_TRUE(ShapeImage(OutputShape{.size = SizeRequest{.maxSide = side}, .autoOrient = true}, &image, &why))
        << why;
    return image;
}

struct JpegAnswer {
    int32_t width = 0, height = 0;  // 0 x 0 when no candidate fits
    int quality = -1;
};

// Every candidate from the top down (each longest side that is a multiple of
// 16 below the file's own), coded at `minQuality`: the first that fits in
// `limit`, at the highest quality that fits there.
inline JpegAnswer FullSearchOfJpeg(const std::vector<uint8_t>& jpeg, int64_t limit, int minQuality) {
    const DecodedImage whole = DecodedFor(jpeg, 0);
    const int32_t longest = std::max(whole.width, whole.height);
    for (int32_t side = (longest - 1) / 16 * 16; side >= 16; side -= 16) {
        const DecodedImage image = ShapedFor(jpeg, side);
        const BITMAPINFOHEADER header = CoderHeader(image);
        std::vector<uint8_t> file;
        if (EncodeBitmapToBuffer(header, image.pixels.get(), minQuality, &file) > limit) continue;
        return {image.width, image.height, FullSearchQuality(header, image.pixels.get(), limit)};
    }
    return {};
}

}  // namespace tarnwell::test
