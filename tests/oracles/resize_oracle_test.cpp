// The tool's resizing against ImageMagick's: the sides that --max-side,
// --resize and --scale give are the sides `convert -resize` gives for the
// same geometry, and the resampled pixels reach 42 dB PSNR against
// `convert -filter Lanczos -resize` of the same input, for grey and colour
// BMP, PNG and JPEG inputs (a JPEG that shrinks far is decoded scaled).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "picture/output_shape.h"
#include "picture/resample.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/corpus_file.h"

namespace tarnwell::test {
namespace {

DecodedImage Read(const std::string& path, const SizeRequest& size = {}) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    ReadRequest request;
    request.size = size;
    DecodedImage image;
    const ReadResult read = ReadImage(bytes.data(), bytes.size(), request, &image);
    EXPECT_TRUE(read.ok) << path << ": " << read.reason;
    return image;
}

// The geometry ImageMagick is given for `request` (a fit without '!').
std::string Geometry(const SizeRequest& request) {
    if (request.maxSide > 0) return std::to_string(request.maxSide) + "x" + std::to_string(request.maxSide);
    if (request.percent > 0) return std::to_string(request.percent) + "%";
    return (request.width > 0 ? std::to_string(request.width) : "") + "x" +
           (request.height > 0 ? std::to_string(request.height) : "");
}

TEST(ResizeOracle, SidesAndPixelsMatchImageMagicksLanczos) {
    TempDir dir;
    const std::string colour = CorpusFile("astronaut_512_c24.bmp"), grey = CorpusFile("camera_512_g8.bmp");
    // A 4:3 picture of each kind, so the rounding of the other side shows.
    const std::string wideColour = dir.File("wide.bmp"), wideGrey = dir.File("wide_g.png"), photo = dir.File("photo.jpg");
    ASSERT_TRUE(RunTool("convert " + Quoted(colour) + " -resize 500x375! BMP3:" + Quoted(wideColour)));
    ASSERT_TRUE(RunTool("convert " + Quoted(grey) + " -resize 375x500! -colorspace Gray " + Quoted(wideGrey)));
    ASSERT_TRUE(RunTool("convert " + Quoted(colour) + " -resize 1600x1200! -quality 95 " + Quoted(photo)));
    const struct {
        std::string input;
        SizeRequest size;
    } cases[] = {
        {wideColour, {.maxSide = 333}},
        {wideColour, {.width = 200, .height = 200}},
        {wideColour, {.height = 101}},
        {wideColour, {.percent = 37}},
        {wideGrey, {.maxSide = 257}},
        {wideGrey, {.width = 99}},
        {grey, {.percent = 50}},
        {photo, {.maxSide = 400}},   // decoded at 2/8: no resampling left
        {photo, {.maxSide = 500}},   // decoded at 3/8, then resampled
        {photo, {.width = 1000}},    // decoded at 5/8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " " + Geometry(c.size));
        const std::string reference = dir.File("reference.pnm");
        ASSERT_TRUE(RunTool("convert " + Quoted(c.input) + " -filter Lanczos -resize " + Geometry(c.size) + " " +
                            Quoted(reference)));
        const DecodedImage expected = Read(reference);
        DecodedImage image = Read(c.input, c.size);
        std::string why;
        ASSERT_TRUE(ShapeImage(OutputShape{.size = c.size}, &image, &why)) << why;
        ASSERT_EQ(image.width, expected.width);
        ASSERT_EQ(image.height, expected.height);
        ASSERT_EQ(image.components, expected.components);
        EXPECT_TRUE(image.scaled);
        const double psnr = Psnr(image, expected);
        EXPECT_GE(psnr, 42.0);
        std::printf("  %s %s: %.1f dB\n", c.input.substr(c.input.rfind('/') + 1).c_str(), Geometry(c.size).c_str(), psnr);
    }
}

// Without --upscale no request makes a picture larger; with it, it does, to
// ImageMagick's sides.
TEST(ResizeOracle, NeverEnlargesUnlessAsked) {
    const SizeRequest larger[] = {{.maxSide = 600}, {.width = 1000, .height = 1000}, {.height = 401}, {.percent = 100}};
    for (SizeRequest request : larger) {
        const Sides kept = TargetSides(request, 400, 300);
        EXPECT_EQ(kept.width, 400);
        EXPECT_EQ(kept.height, 300);
    }
    TempDir dir;
    const std::string input = dir.File("small.png"), reference = dir.File("reference.pnm");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("coffee_400_c24.bmp")) + " -resize 400x300! " + Quoted(input)));
    const SizeRequest up{.height = 451, .upscale = true};
    ASSERT_TRUE(RunTool("convert " + Quoted(input) + " -filter Lanczos -resize x451 " + Quoted(reference)));
    const DecodedImage expected = Read(reference);
    DecodedImage image = Read(input, up);
    std::string why;
    ASSERT_TRUE(ShapeImage(OutputShape{.size = up}, &image, &why)) << why;
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    EXPECT_GE(Psnr(image, expected), 42.0);
}

}  // namespace
}  // namespace tarnwell::test
