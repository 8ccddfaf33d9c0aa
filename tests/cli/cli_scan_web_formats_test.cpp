// The tool on TIFF, WebP and GIF inputs: --max-size writes the highest
// quality whose whole file fits, as a full search over every quality finds
// it for the picture the reader gives, and --page picks the page coded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/full_search.h"
#include "tests/support/scan_web_files.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(CliScanAndWebFormats, MaxSizeFindsTheHighestFittingQualityOfThePageAsked) {
    test::TempDir dir;
    test::TiffPage grey16, rgb;
    grey16.bits = 16;
    grey16.width = 120;
    grey16.height = 70;
    rgb = grey16;
    rgb.bits = 8;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.compression = COMPRESSION_ADOBE_DEFLATE;
    const struct {
        const char* name;
        Bytes file;
        int32_t page;
    } cases[] = {
        {"two.tif", test::Tiff(dir, {grey16, rgb}), 2},
        {"one.tif", test::Tiff(dir, {grey16}), 1},
        {"frames.gif", test::Gif(dir, 3, false, true, true), 2},
        {"photo.webp", test::Webp(false), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.File(c.name), output = dir.File("out.jpg");
        test::WriteFile(input, c.file);
        ReadRequest request;
        request.page = c.page;
        DecodedImage image;
        ASSERT_TRUE(ReadImage(c.file.data(), c.file.size(), request, &image).ok);
        const std::vector<int32_t> sizes = test::SizesAtEveryQuality(CoderHeader(image), image.pixels.get());
        // The whole KBytes just above the file of quality 60.
        const int64_t kbytes = (int64_t{sizes[60]} + 1023) / 1024;
        const int expected = test::HighestFittingQuality(sizes, kbytes * 1024);
        ASSERT_GE(expected, 60);
        const CliResult r = RunCliIn(dir, {"encode", input, "--page", std::to_string(c.page), "--max-size", std::to_string(kbytes),
                                   "-o", output, "--force", "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"quality\": " + std::to_string(expected) + ","), std::string::npos) << r.out;
        Bytes coded;
        EncodeBitmapToBuffer(CoderHeader(image), image.pixels.get(), expected, &coded);
        EXPECT_EQ(test::ReadFile(output), coded);
    }
}

}  // namespace
}  // namespace tarnwell::cli
