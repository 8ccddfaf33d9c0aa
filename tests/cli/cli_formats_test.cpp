// The tool on pictures the window does not open: every command and mode on
// a picture of any width and height, JPEG inputs and their metadata, and the
// palette rules of 8-bit BMPs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/jpeg_metadata.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_segments.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BitmapRecipe;
using test::BuildBitmap;
using test::ReadFile;
using test::WriteFile;

class CliFormatsTest : public ::testing::Test {
protected:
    CliResult Run(const std::vector<std::string>& args) { return RunCliIn(dir, args); }
    // A busy picture of `width` x `height` at `bits` a pixel (8: the usual
    // grey palette), stored with the fill bytes its rows need: built as an
    // 8-bit picture of the stored row's bytes, then told its true sides.
    std::string Picture(const std::string& name, int32_t width, int32_t height, uint16_t bits) {
        const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
        BitmapRecipe recipe{.width = static_cast<int32_t>(stride), .height = height, .bitCount = 8,
                            .clrUsed = bits == 8 ? 256u : 0u, .colorTableEntries = bits == 8 ? 256 : 0};
        recipe.pixel = [stride](size_t k) {
            const size_t x = k % stride, y = k / stride;
            return static_cast<uint8_t>(x * 5 + y * 3 + ((x * y) % 23) * 7);
        };
        Bytes file = BuildBitmap(recipe);
        std::memcpy(&file[18], &width, 4);
        std::memcpy(&file[28], &bits, 2);
        const std::string path = dir.File(name);
        WriteFile(path, file);
        return path;
    }
    // The picture `path` holds, as the tool reads it.
    DecodedImage Decoded(const std::string& path, const ReadRequest& request = ReadRequest{}) {
        const Bytes bytes = ReadFile(path);
        DecodedImage image;
        EXPECT_TRUE(ReadImage(bytes.data(), bytes.size(), request, &image).ok);
        return image;
    }
    test::TempDir dir;
};

// Regression: 90 of 91 files of a public BMP test suite (127 x 64) were
// refused as "not square". Every command and mode takes such a picture.
TEST_F(CliFormatsTest, EveryCommandAndModeTakesAnyWidthAndHeight) {
    for (const auto& [width, height, bits] : {std::tuple{127, 64, 8}, std::tuple{203, 117, 24}, std::tuple{1, 1, 24},
                                              std::tuple{33, 250, 8}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << " " << bits << "-bit");
        const std::string in = Picture("in.bmp", width, height, static_cast<uint16_t>(bits));
        const std::string out = dir.File("in.jpg");
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{"-q", "80", "--predict"}, {"-s", "3"}, {"--max-size", "4"}}) {
            SCOPED_TRACE(mode[0]);
            const CliResult r = Run([&] {
                std::vector<std::string> args = {"encode", in, "--force", "--json"};
                args.insert(args.end(), mode.begin(), mode.end());
                return args;
            }());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height)),
                      std::string::npos) << r.out;
            const test::JpegLayout layout = test::ReadJpegLayout(ReadFile(out));
            ASSERT_TRUE(layout.valid);
            EXPECT_EQ(layout.width, width);
            EXPECT_EQ(layout.height, height);
            EXPECT_EQ(layout.components.size(), bits == 8 ? 1u : 3u);
            if (mode[0] == "--max-size") {
                // The highest quality that fits: the file is within the size, the next quality's is not.
                const Bytes fitted = ReadFile(out);
                EXPECT_LE(fitted.size(), 4u * 1024);
                const size_t at = r.out.find("\"quality\": ");
                ASSERT_NE(at, std::string::npos);
                const int quality = std::stoi(r.out.substr(at + 11));
                if (quality < 100) {
                    ASSERT_EQ(Run({"encode", in, "--force", "-q", std::to_string(quality + 1)}).status, 0);
                    EXPECT_GT(ReadFile(out).size(), 4u * 1024) << quality;
                }
            }
        }
        // -q codes exactly the pixels the reader decodes.
        ASSERT_EQ(Run({"encode", in, "-q", "75", "--force"}).status, 0);
        const DecodedImage image = Decoded(in);
        Bytes expected;
        ASSERT_GT(EncodeBitmapToBuffer(CoderHeader(image), image.pixels.get(), 75, &expected), 0);
        EXPECT_EQ(ReadFile(out), test::WithBitmapDensity(expected));  // the BMP's resolution, as cjpeg writes it

        const CliResult info = Run({"info", in, "--json"});
        EXPECT_EQ(info.status, 0);
        EXPECT_NE(info.out.find("\"side\": " + std::string(width == height ? std::to_string(width) : "null")),
                  std::string::npos) << info.out;
        const CliResult curve = Run({"curve", in});
        EXPECT_EQ(curve.status, bits == 8 ? 0 : 1) << curve.err;
        if (bits == 8) {
            const int32_t count = static_cast<int32_t>(0.15 * ((width / 16) * (height / 16)));
            EXPECT_NE(curve.out.find(std::to_string(width) + "x" + std::to_string(height) + ", " +
                                     std::to_string(count) + " rectangles sampled"),
                      std::string::npos) << curve.out;
        }
    }
}

// A JPEG input keeps its EXIF and ICC segments, within --max-size too; --strip
// drops them; it is never its own output.
TEST_F(CliFormatsTest, JpegInputsKeepTheirMetadataAndAreNeverReplaced) {
    const std::string bmp = Picture("photo.bmp", 96, 64, 24);
    const DecodedImage image = Decoded(bmp);
    BITMAPINFOHEADER header{};
    header.biWidth = image.width;
    header.biHeight = image.height;
    header.biBitCount = 24;
    Bytes jpeg;
    ASSERT_GT(EncodeBitmapToBuffer(header, image.pixels.get(), 95, &jpeg), 0);
    const Bytes exif = {0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    const Bytes icc = {0xFF, 0xE2, 0x00, 0x12, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 7, 7};
    InsertSegments({exif, icc}, &jpeg);
    const std::string photo = dir.File("photo.jpg");
    WriteFile(photo, jpeg);

    CliResult r = Run({"encode", photo, "-q", "60"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refusing to replace the input file"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(photo), jpeg);

    const auto holds = [](const Bytes& file, const Bytes& segment) {
        return std::search(file.begin(), file.end(), segment.begin(), segment.end()) != file.end();
    };
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-q", "60"}, {"--max-size", "3"}}) {
        r = Run({"encode", photo, mode[0], mode[1], "--suffix", "-small", "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes small = ReadFile(dir.File("photo-small.jpg"));
        EXPECT_TRUE(holds(small, exif));
        EXPECT_TRUE(holds(small, icc));
        if (mode[0] == "--max-size") {
            EXPECT_LE(small.size(), 3u * 1024);
        }
        const CliResult stripped = Run({"encode", photo, mode[0], mode[1], "--suffix", "-small", "--force", "--strip"});
        ASSERT_EQ(stripped.status, 0) << stripped.err;
        const Bytes bare = ReadFile(dir.File("photo-small.jpg"));
        EXPECT_FALSE(holds(bare, exif));
        EXPECT_FALSE(holds(bare, icc));
    }
}

// An 8-bit BMP with a colour palette: colour through the palette in the
// tool, its luminance with --grayscale, its bytes with --palette-index.
TEST_F(CliFormatsTest, EightBitPalettesAreAppliedUnlessThePaletteIndexIsAsked) {
    const std::string path = Picture("false colour.bmp", 40, 24, 8);
    Bytes file = ReadFile(path);
    for (int i = 0; i < 256; ++i) {  // blue, green, red: a false-colour ramp
        file[54 + 4 * i] = static_cast<uint8_t>(255 - i);
        file[54 + 4 * i + 1] = static_cast<uint8_t>((i * 3) & 0xFF);
        file[54 + 4 * i + 2] = static_cast<uint8_t>(i);
    }
    WriteFile(path, file);
    struct Case {
        const char* option;
        int components;
    };
    for (const Case& c : {Case{nullptr, 3}, Case{"--grayscale", 1}, Case{"--palette-index", 1}}) {
        SCOPED_TRACE(c.option ? c.option : "(no option)");
        std::vector<std::string> args = {"encode", path, "-q", "90", "--force"};
        if (c.option) args.push_back(c.option);
        ASSERT_EQ(Run(args).status, 0);
        EXPECT_EQ(test::ReadJpegLayout(ReadFile(dir.File("false colour.jpg"))).components.size(),
                  static_cast<size_t>(c.components));
    }
    ReadRequest indices;
    indices.paletteIndex = true;
    const DecodedImage bytes = Decoded(path, indices);
    // The window's rule: the pixel bytes are the grey levels.
    EXPECT_EQ(std::memcmp(bytes.pixels.get(), file.data() + 54 + 1024, 40), 0);
}

}  // namespace
}  // namespace tarnwell::cli
