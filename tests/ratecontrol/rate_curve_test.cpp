#include "ratecontrol/rate_curve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/random.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_pictures.h"
#include "tests/support/fake_display.h"
#include "tests/support/seed_clock.h"

namespace tarnwell::test {
namespace {

BitmapRecipe Flat(int side, uint8_t value) {
    BitmapRecipe recipe = SquareRecipe(side);
    recipe.pixel = [value](size_t) { return value; };
    return recipe;
}

// The bits per pixel of one curve point worked out directly: each rectangle
// coded once on its own by EncodeBitmap into memory, the byte counts averaged
// over the rectangles and divided by 32 (8 bits over the 256 pixels of a 16 x 16
// rectangle, as bytes * 8 / 256).
double ExpectedBitsPerPixel(const Picture& picture, int quality) {
    double sum = 0.0;
    for (const RectSample& sample : picture.samples) {
        sum += static_cast<double>(EncodeBitmap(picture.sampleHeader, sample.block.get(), quality));
    }
    return sum / static_cast<double>(picture.sampleCount) / 32.0;
}

void ExpectQualities(const Picture& picture) {
    ASSERT_TRUE(picture.curveQuality);
    for (int i = 0; i < kCurveLength; ++i) EXPECT_EQ(picture.curveQuality[i], 10.0 * (i + 1));
}

class RateCurveTest : public ::testing::Test {
protected:
    std::unique_ptr<Picture> Open(const BitmapRecipe& recipe, int samplePercent) {
        const std::string path = dir.File("in" + std::to_string(files++) + ".bmp");
        WriteFile(path, BuildBitmap(recipe));
        return std::make_unique<Picture>(path.c_str(), samplePercent, display);
    }

    int files = 0;
    const ScopedSeedClock clock{1234567};
    TempDir dir;
    FakeDisplay display;
};

TEST_F(RateCurveTest, FlatPictureMeasuresThreeBytesPerRectangle) {
    auto picture = Open(Flat(256, 128), 15);
    EXPECT_TRUE(picture->IsMeasuring());
    picture->WaitForWorker();
    ASSERT_EQ(picture->curveLength, 10);
    ASSERT_TRUE(picture->curveBitsPerPixel);
    for (int i = 0; i < kCurveLength; ++i) EXPECT_EQ(picture->curveBitsPerPixel[i], 0.09375) << i;
    ExpectQualities(*picture);
}

// Guards against half a curve: a measurement stopped between two qualities
// keeps no curve at all, so no spline is fitted through unmeasured points.
TEST_F(RateCurveTest, StoppedMeasurementKeepsNoCurve) {
    auto picture = Open(Flat(64, 128), 100);
    picture->WaitForWorker();
    ASSERT_TRUE(picture->curveBitsPerPixel);
    const std::atomic<bool> stop{true};
    picture->ComputeRateCurve(&stop);
    EXPECT_FALSE(picture->curveBitsPerPixel);
    EXPECT_FALSE(picture->curveQuality);
    picture->ComputeRateCurve();
    ASSERT_TRUE(picture->curveBitsPerPixel);
    EXPECT_EQ(picture->curveBitsPerPixel[0], 0.09375);
}

TEST_F(RateCurveTest, EmptySampleGivesTenNaNs) {
    auto picture = Open(SquareRecipe(32), 15);
    picture->WaitForWorker();
    ASSERT_EQ(picture->sampleCount, 0);
    ASSERT_TRUE(picture->curveBitsPerPixel);
    for (int i = 0; i < kCurveLength; ++i) EXPECT_TRUE(std::isnan(picture->curveBitsPerPixel[i])) << i;
    ExpectQualities(*picture);
}

TEST_F(RateCurveTest, CurveIsTheMeanCodedSizeOfTheRectangles) {
    const char* files_[] = {"camera_512_g8.bmp", "coins_296_g8.bmp", "text_160_g8.bmp", "camera_360_g8.bmp"};
    for (const char* name : files_) {
        SCOPED_TRACE(name);
        const std::string path = CorpusFile(name);
        Picture picture(path.c_str(), 30, display);
        picture.WaitForWorker();
        ASSERT_GT(picture.sampleCount, 0);
        ASSERT_TRUE(picture.curveBitsPerPixel);
        ExpectQualities(picture);
        for (int i = 0; i < kCurveLength; ++i) {
            EXPECT_EQ(picture.curveBitsPerPixel[i], ExpectedBitsPerPixel(picture, 10 * (i + 1))) << "quality " << 10 * (i + 1);
            EXPECT_EQ(picture.MeanBlockBytes(10 * (i + 1)), picture.curveBitsPerPixel[i] * 32.0);
        }
        EXPECT_LT(picture.curveBitsPerPixel[0], picture.curveBitsPerPixel[9]);
    }
}

// The tool's curve for colour pictures is measured on the calling thread the
// way the worker measures an 8-bit one: the same values for a grey picture,
// and each colour rectangle coded as its own 16x16 picture would be.
TEST_F(RateCurveTest, CurveMeasuredNowIsTheWorkersCurve) {
    Picture grey(CorpusFile("camera_512_g8.bmp").c_str(), 15, display);
    grey.WaitForWorker();
    ASSERT_TRUE(grey.curveBitsPerPixel);
    const std::vector<double> now = MeasureCurveNow(grey);
    ASSERT_EQ(now.size(), static_cast<size_t>(kCurveLength));
    for (int i = 0; i < kCurveLength; ++i) EXPECT_EQ(now[static_cast<size_t>(i)], grey.curveBitsPerPixel[i]) << i;
    EXPECT_EQ(CurveQualities(), (std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    Picture colour(CorpusFile("coffee_400_c24.bmp").c_str(), 15, display);
    ASSERT_FALSE(colour.IsMeasuring());
    ASSERT_GT(colour.sampleCount, 0);
    const std::vector<double> curve = MeasureCurveNow(colour);
    ASSERT_EQ(curve.size(), static_cast<size_t>(kCurveLength));
    for (int i = 0; i < kCurveLength; ++i) {
        EXPECT_EQ(curve[static_cast<size_t>(i)], ExpectedBitsPerPixel(colour, 10 * (i + 1))) << i;
        if (i > 0) {
            EXPECT_LT(curve[static_cast<size_t>(i - 1)], curve[static_cast<size_t>(i)]);
        }
    }
    EXPECT_FALSE(colour.curveBitsPerPixel);  // the picture's own curve stays empty
}

TEST_F(RateCurveTest, PicturesOfOtherBitCountsNeverGetAWorker) {
    struct Case {
        const char* name;
        BitmapRecipe recipe;
        int32_t samples;
    };
    const Case cases[] = {
        {"24-bit", SquareRecipe(64, 24), 6},
        {"16-bit", SquareRecipe(64, 16), 6},
        {"32-bit (not loaded)", SquareRecipe(64, 32), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = Open(c.recipe, 40);
        EXPECT_EQ(picture->sampleCount, c.samples);
        EXPECT_FALSE(picture->IsMeasuring());
        picture->Resample(100);
        EXPECT_FALSE(picture->IsMeasuring());
        EXPECT_FALSE(picture->curveBitsPerPixel);
        EXPECT_FALSE(picture->curveQuality);
    }
}

TEST_F(RateCurveTest, ResampleMeasuresAgainOnlyWhenTheCountChanges) {
    // A 32x32 picture has 4 rectangles: 15 % and 20 % take none, 25 % one.
    auto picture = Open(SquareRecipe(32), 15);
    EXPECT_TRUE(picture->IsMeasuring());
    picture->Resample(20);
    EXPECT_EQ(picture->sampleCount, 0);
    EXPECT_FALSE(picture->IsMeasuring()) << "a worker started for an unchanged count";
    const double* firstCurve = picture->curveBitsPerPixel.get();
    ASSERT_NE(firstCurve, nullptr);
    EXPECT_TRUE(std::isnan(firstCurve[0]));

    picture->Resample(25);
    ASSERT_EQ(picture->sampleCount, 1);
    EXPECT_TRUE(picture->IsMeasuring());
    picture->WaitForWorker();
    for (int i = 0; i < kCurveLength; ++i) {
        EXPECT_EQ(picture->curveBitsPerPixel[i], ExpectedBitsPerPixel(*picture, 10 * (i + 1)));
    }

    // 29 % and 28 % of 100 rectangles both give 28: no new sample, same curve.
    auto tens = Open(SquareRecipe(160), 29);
    tens->WaitForWorker();
    const double* measured = tens->curveBitsPerPixel.get();
    const uint8_t* firstBlock = tens->samples[0].block.get();
    tens->Resample(28);
    EXPECT_FALSE(tens->IsMeasuring());
    EXPECT_EQ(tens->curveBitsPerPixel.get(), measured);
    EXPECT_EQ(tens->samples[0].block.get(), firstBlock);
}

}  // namespace
}  // namespace tarnwell::test
