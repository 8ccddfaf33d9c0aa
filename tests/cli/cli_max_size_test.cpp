// --max-size on a picture large enough for its search to go without the rate
// curve (its probes placed by estimates of its own rows, the sample and the
// curve measured aside): what it reports of the prediction is still the
// curve's own, and the file the coder's at the quality found.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/cli.h"
#include "tests/cli/cli_runner.h"
#include "cli/option_table.h"
#include "picture/picture.h"
#include "ratecontrol/encode_plan.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/seed_clock.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::cli {
namespace {

// Guards against a predictedBytes taken from the estimates that placed the
// search, from a curve not yet measured, or from a sample other than the one
// the tool draws: it is the prediction that the picture's rate curve makes
// (the grey picture's worker, the colour picture's sample measured), sampled
// with the tool's seed, at the quality found; --verbose counts the same
// rectangles.
TEST(CliMaxSize, ALargePictureReportsTheCurvesPrediction) {
    if (std::thread::hardware_concurrency() < 3) {
        GTEST_SKIP() << "the search goes without the curve only with 3 threads to measure on";
    }
    const test::TempDir dir;
    const int32_t side = 1024;  // a million pixels: large enough
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        SCOPED_TRACE(bits);
        test::BitmapRecipe recipe{.width = side, .height = side, .bitCount = bits, .clrUsed = bits == 8 ? 256u : 0u};
        recipe.pixel = [](size_t k) {
            const size_t x = k % 3001, y = k / 3001;
            return static_cast<uint8_t>(128 + 90 * std::sin(0.02 * static_cast<double>(x)) + (x * y) % 29);
        };
        const std::string input = dir.File("big" + std::to_string(bits) + ".bmp"), out = dir.File("big.jpg");
        test::WriteFile(input, test::BuildBitmap(recipe));
        const std::string kbytes = "150";
        const CliResult r =
            RunCliIn(dir, {"encode", input, "--max-size", kbytes, "-o", out, "--force", "--json", "--verbose"});
        ASSERT_EQ(r.status, 0) << r.err;
        const int quality = std::stoi(Member(r.out, "quality"));

        // The curve's prediction as the plan makes it from a picture sampled
        // the usual way, with the seed the tool samples with.
        const test::ScopedSeedClock clock(*FindOption("--seed")->defaultValue);
        test::FakeDisplay display;
        Picture picture(input.c_str(), kDefaultSamplePercent, display);
        ASSERT_TRUE(picture.HasPixels());
        const std::optional<double> predicted = PredictedAt(PredictFileSizes(picture), quality);
        ASSERT_TRUE(predicted);
        EXPECT_EQ(Member(r.out, "predictedBytes"), std::to_string(std::llround(*predicted))) << r.out;
        EXPECT_NE(r.err.find(": " + std::to_string(picture.sampleCount) + " rectangles sampled; "), std::string::npos)
            << r.err;

        std::vector<uint8_t> expected;
        EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), quality, &expected);
        EXPECT_EQ(test::ReadFile(out), test::WithBitmapDensity(expected));
        EXPECT_LE(expected.size(), std::stoul(kbytes) * 1024);
    }
}

}  // namespace
}  // namespace tarnwell::cli
