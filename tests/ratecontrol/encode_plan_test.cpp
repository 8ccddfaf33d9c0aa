#include "ratecontrol/encode_plan.h"
#include "workspace/encode_to_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/spline.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_pictures.h"
#include "tests/support/fake_display.h"
#include "tests/support/full_search.h"
#include "tests/support/jpeg_segments.h"

namespace tarnwell::test {
namespace {

class EncodePictureTest : public ::testing::Test {
protected:
    std::unique_ptr<Picture> Open(const BitmapRecipe& recipe, int samplePercent = 15) {
        const std::string path = dir.File("in.bmp");
        WriteFile(path, BuildBitmap(recipe));
        auto picture = std::make_unique<Picture>(path.c_str(), samplePercent, display);
        picture->WaitForWorker();
        return picture;
    }
    // Replaces the measured curve with chosen bits per pixel.
    static void SetCurve(Picture& picture, const std::vector<double>& bitsPerPixel) {
        picture.curveBitsPerPixel.reset(new double[kCurveLength]);
        picture.curveQuality.reset(new double[kCurveLength]);
        for (int i = 0; i < kCurveLength; ++i) {
            picture.curveBitsPerPixel[i] = bitsPerPixel[static_cast<size_t>(i)];
            picture.curveQuality[i] = 10.0 * (i + 1);
        }
    }
    static int OracleQuality(const Picture& picture, int64_t maxBytes) {
        return FullSearchQuality(picture.infoHeader, picture.pixels.get(), maxBytes);
    }
    // No spline goes through a curve whose bit rates do not strictly increase
    // (equal points, or not-a-number where nothing was measured).
    static bool StrictlyIncreasing(const Picture& picture) {
        for (int i = 1; i < picture.curveLength; ++i) {
            if (!(picture.curveBitsPerPixel[i - 1] < picture.curveBitsPerPixel[i])) return false;
        }
        return true;
    }
    static bool LooksLikeJpeg(const std::vector<uint8_t>& bytes) {
        return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
               bytes.back() == 0xD9;
    }

    TempDir dir;
    FakeDisplay display;
};

// Kilobyte sizes whose bit rates on 256x256 (KBytes / 8) make the curve's points.
const std::vector<double> kCurveKBytes = {2, 3, 4, 6, 8, 11, 15, 22, 40, 80};

std::vector<double> CurveOf(const std::vector<double>& kbytes) {
    std::vector<double> bpp;
    for (double k : kbytes) bpp.push_back(k / 8.0);
    return bpp;
}

TEST(TargetBitsPerPixel, CountsEveryByteOfTheFile) {
    EXPECT_EQ(TargetBitsPerPixel(25, 256 * 256), 3.125);
    EXPECT_EQ(TargetBitsPerPixel(0, 256 * 256), 0.0);
    EXPECT_EQ(TargetBitsPerPixel(-8, 512 * 512), -0.25);
}

TEST_F(EncodePictureTest, QualityInsideZeroToHundredEncodesByQuality) {
    auto picture = Open(TexturedRecipe(64));
    for (int q : {0, 100}) {
        SCOPED_TRACE(q);
        const std::string out = dir.File("q.jpg");
        int quality = q, size = 12345;  // size is not read by quality
        picture->EncodePicture(quality, size, out.c_str());
        EXPECT_EQ(quality, q);
        const std::vector<uint8_t> bytes = ReadFile(out);
        EXPECT_EQ(size, static_cast<int>(bytes.size()));
        std::vector<uint8_t> expected;
        EncodeBitmapToBuffer(picture->infoHeader, picture->pixels.get(), q, &expected);
        EXPECT_EQ(bytes, expected);
    }
}

TEST_F(EncodePictureTest, TargetOnAMeasuredPointGivesThatQuality) {
    auto picture = Open(TexturedRecipe(256));
    SetCurve(*picture, CurveOf(kCurveKBytes));
    for (int request : {-1, 101}) {
        for (size_t i = 0; i + 1 < kCurveKBytes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "request " << request << " point " << i);
            const std::string out = dir.File("s.jpg");
            int quality = request, size = static_cast<int>(kCurveKBytes[i]);
            picture->EncodePicture(quality, size, out.c_str());
            EXPECT_EQ(quality, 10 * static_cast<int>(i + 1));
            EXPECT_EQ(size, static_cast<int>(ReadFile(out).size()));
        }
    }
    // At the last point the spline gives 100 up to rounding.
    int quality = -1, size = 80;
    picture->EncodePicture(quality, size, dir.File("last.jpg").c_str());
    EXPECT_GE(quality, 99);
    EXPECT_LE(quality, 100);
}

// The spline's values through kCurveKBytes / 8 against quality 10..100 were
// computed apart from this code, in exact rational arithmetic (Python's
// fractions): end slopes from the Lagrange cubic through the first (last) four
// points, the clamped spline's slope system solved exactly, the end pieces
// extended outside the points. None is a whole number, so each case truncates.
TEST_F(EncodePictureTest, BetweenPointsTheSplineValueIsTruncated) {
    auto picture = Open(TexturedRecipe(256));
    SetCurve(*picture, CurveOf(kCurveKBytes));
    struct Case {
        int kbytes;
        int quality;  // the exact value, truncated
    };
    const Case cases[] = {
        {5, 35},   // 35.99256261619...
        {9, 54},   // 54.08252713345...
        {13, 65},  // 65.26427146434...
        {30, 86},  // 86.23096349761...
        {60, 90},  // 90.42476540487...
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kbytes);
        int quality = -1, size = c.kbytes;
        picture->EncodePicture(quality, size, dir.File("b.jpg").c_str());
        EXPECT_EQ(quality, c.quality);
    }
}

TEST_F(EncodePictureTest, ValuesOutsideTheQualityRangeAreHeld) {
    auto picture = Open(TexturedRecipe(256));
    SetCurve(*picture, CurveOf(kCurveKBytes));
    struct Case {
        int kbytes;
        int quality;
    };
    // The raw spline values, exact as in the test above: -2.78296132395... at
    // 0 KBytes, 415275.192826... at 1000.
    for (const Case& c : {Case{0, 0}, Case{1000, 100}}) {
        SCOPED_TRACE(c.kbytes);
        const std::string out = dir.File("held.jpg");
        int quality = -1, size = c.kbytes;
        picture->EncodePicture(quality, size, out.c_str());
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(size, static_cast<int>(ReadFile(out).size()));
    }
}

TEST_F(EncodePictureTest, UnfittableCurveFallsBackToTheWholePicture) {
    struct Case {
        const char* name;
        BitmapRecipe recipe;
        int samplePercent;
        int kbytes;
    };
    BitmapRecipe flat = TexturedRecipe(64);
    flat.pixel = [](size_t) { return uint8_t{128}; };
    const Case cases[] = {
        {"flat picture", flat, 15, 1},
        {"empty sample", TexturedRecipe(64), 1, 2},
        {"empty sample, small target", TexturedRecipe(64), 1, 1},
        {"nothing fits", TexturedRecipe(64), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = Open(c.recipe, c.samplePercent);
        ASSERT_TRUE(picture->curveBitsPerPixel);
        ASSERT_FALSE(StrictlyIncreasing(*picture));
        const int oracle = OracleQuality(*picture, int64_t{c.kbytes} * 1024);
        const std::string out = dir.File("fallback.jpg");
        int quality = -1, size = c.kbytes;
        picture->EncodePicture(quality, size, out.c_str());
        const std::vector<uint8_t> bytes = ReadFile(out);
        EXPECT_TRUE(LooksLikeJpeg(bytes));
        EXPECT_EQ(size, static_cast<int>(bytes.size()));
        EXPECT_EQ(quality, oracle < 0 ? 0 : oracle);
        if (oracle >= 0) {
            EXPECT_LE(size, c.kbytes * 1024);
        }
    }
}

// Guards against the fallback's own bisection, which stopped below a dip in
// file size: on the 96x96 picture at 2 KBytes it chose 35 where 39 fits. The
// 64x64 picture's sizes dip too (36 is smaller than 35); a bisection missed
// 4 of its 101 measured sizes as limits, which the size search's own test
// covers byte by byte.
TEST_F(EncodePictureTest, FallbackGivesTheHighestQualityThatFits) {
    struct Case {
        int side;
        size_t multiplier;
        int shift;
    };
    for (const Case c : {Case{64, 131, 3}, Case{96, 257, 4}}) {
        BitmapRecipe recipe{.width = c.side, .height = c.side};
        recipe.pixel = [c](size_t k) { return static_cast<uint8_t>((k * c.multiplier) ^ (k >> c.shift)); };
        auto picture = Open(recipe);
        SetCurve(*picture, std::vector<double>(kCurveLength, std::numeric_limits<double>::quiet_NaN()));
        ASSERT_FALSE(StrictlyIncreasing(*picture));
        std::vector<uint8_t> largest;
        const int kbytesAbove = EncodeBitmapToBuffer(picture->infoHeader, picture->pixels.get(), 100, &largest) / 1024 + 1;
        for (int kbytes = 0; kbytes <= kbytesAbove; ++kbytes) {
            SCOPED_TRACE(testing::Message() << c.side << "x" << c.side << ", " << kbytes << " KBytes");
            const int oracle = OracleQuality(*picture, int64_t{kbytes} * 1024);
            const std::string out = dir.File("fallback.jpg");
            int quality = -1, size = kbytes;
            picture->EncodePicture(quality, size, out.c_str());
            EXPECT_EQ(quality, oracle < 0 ? 0 : oracle);  // nothing fits: the nearest, quality 0
            EXPECT_EQ(size, static_cast<int>(ReadFile(out).size()));
            if (oracle >= 0) {
                EXPECT_LE(size, kbytes * 1024);
            }
        }
    }
}

TEST_F(EncodePictureTest, WithinSizeWritesTheHighestQualityThatFits) {
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    for (uint16_t bits : {8, 24}) {
        auto picture = Open(TexturedRecipe(128, bits));
        // Grey pictures guide the search with their rate curve; colour ones have none.
        EXPECT_EQ(CurvePredictedFileBytes(*picture).size(), bits == 8 ? 101u : 0u);
        std::vector<uint8_t> largest;
        const int kbytesAbove = EncodeBitmapToBuffer(picture->infoHeader, picture->pixels.get(), 100, &largest) / 1024 + 1;
        for (int kbytes : {-3, 0, 1, 2, 3, 5, 8, 13, 21, kbytesAbove}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << kbytes << " KBytes");
            const int oracle = OracleQuality(*picture, int64_t{kbytes} * 1024);
            const std::string out = dir.File("fit.jpg");
            WriteFile(out, earlier);
            const WithinSizeResult result = EncodePictureWithinSize(*picture, kbytes, out.c_str());
            if (oracle < 0) {
                EXPECT_EQ(result.status, EncodeStatus::kNoneFits);
                EXPECT_EQ(ReadFile(out), earlier);  // neither written nor replaced
                continue;
            }
            EXPECT_EQ(result.status, EncodeStatus::kOk);
            EXPECT_EQ(result.quality, oracle);
            std::vector<uint8_t> expected;
            EncodeBitmapToBuffer(picture->infoHeader, picture->pixels.get(), oracle, &expected);
            EXPECT_EQ(ReadFile(out), expected);
            EXPECT_EQ(result.bytes, static_cast<int32_t>(expected.size()));
            EXPECT_LE(result.bytes, kbytes * 1024);
        }
    }
}

TEST_F(EncodePictureTest, WithinSizeFailuresWriteNothing) {
    auto sixteen = Open(TexturedRecipe(32, 16));
    auto grey = Open(TexturedRecipe(64));
    struct Case {
        const char* name;
        Picture* picture;
        std::string out;
    };
    const Case cases[] = {
        {"16-bit picture", sixteen.get(), dir.File("16.jpg")},
        {"missing folder", grey.get(), dir.File("missing/grey.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WithinSizeResult result = EncodePictureWithinSize(*c.picture, 100, c.out.c_str());
        EXPECT_EQ(result.status, EncodeStatus::kFailed);
        EXPECT_EQ(result.bytes, -1);
        EXPECT_FALSE(FileExists(c.out));
    }
}

TEST_F(EncodePictureTest, SixteenBitPictureIsNotCoded) {
    auto picture = Open(TexturedRecipe(32, 16));
    const std::string out = dir.File("16.jpg");
    int quality = 75, size = 0;
    picture->EncodePicture(quality, size, out.c_str());
    EXPECT_EQ(size, -1);
    EXPECT_EQ(quality, 75);
    EXPECT_FALSE(FileExists(out));
}

}  // namespace
}  // namespace tarnwell::test

namespace tarnwell::test {
namespace {

EncodeAsk Ask(EncodeBy by, int quality, int kbytes) {
    EncodeAsk ask;
    ask.by = by;
    ask.quality = quality;
    ask.kbytes = kbytes;
    return ask;
}

// The file the Encode dialog previews is the file the same request writes:
// by quality, by size through the spline, and the exact fit.
TEST_F(EncodePictureTest, CodedInMemoryIsTheFileTheRequestWrites) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        std::unique_ptr<Picture> picture = Open(TexturedRecipe(128, bits));
        SCOPED_TRACE(bits);
        const std::string out = dir.File(std::to_string(bits) + ".jpg");
        std::vector<EncodeAsk> asks = {Ask(EncodeBy::kQuality, 0, 0), Ask(EncodeBy::kQuality, 75, 0),
                                       Ask(EncodeBy::kQuality, 100, 0), Ask(EncodeBy::kMaxSize, -1, 6)};
        if (bits == 8) asks.push_back(Ask(EncodeBy::kSize, -1, 6));  // the spline is for grey pictures
        for (const EncodeAsk& ask : asks) {
            SCOPED_TRACE(testing::Message() << ask.quality << " " << ask.kbytes);
            CodedEncode coded = CodeWindowEncode(*picture, ask);
            ASSERT_EQ(coded.status, EncodeStatus::kOk);
            int quality = ask.quality, size = ask.kbytes;
            if (ask.by == EncodeBy::kMaxSize) {
                const WithinSizeResult written = EncodePictureWithinSize(*picture, ask.kbytes, out.c_str());
                ASSERT_EQ(written.status, EncodeStatus::kOk);
                quality = written.quality;
            } else {
                picture->EncodePicture(quality, size, out.c_str());
            }
            EXPECT_EQ(coded.quality, quality);
            EXPECT_EQ(coded.TakeFile(), ReadFile(out));
        }
    }
}

TEST_F(EncodePictureTest, CodedInMemoryTellsWhatKeepsAFileFromBeingWritten) {
    std::unique_ptr<Picture> grey = Open(TexturedRecipe(128, 8));
    EXPECT_EQ(CodeWindowEncode(*grey, Ask(EncodeBy::kMaxSize, -1, 0)).status, EncodeStatus::kNoneFits)
        << "no quality fits 0 KBytes";
    BitmapRecipe sixteen = SquareRecipe(32, 16);
    sixteen.clrUsed = 0;
    std::unique_ptr<Picture> unCodable = Open(sixteen);
    for (const EncodeBy by : {EncodeBy::kQuality, EncodeBy::kMaxSize}) {
        const CodedEncode coded = CodeWindowEncode(*unCodable, Ask(by, 75, 25));
        EXPECT_EQ(coded.status, EncodeStatus::kFailed);
        EXPECT_EQ(coded.Size(), 0u);
    }
}

// The plan names the quality the encode then codes at: by quality the one
// asked, by size the spline's (and, where no spline goes through the curve,
// the search's only when it may code), by max size the highest predicted to
// fit, which on a prediction that is exact is the one the search finds.
TEST_F(EncodePictureTest, ThePlanNamesTheQualityTheEncodeCodes) {
    auto picture = Open(TexturedRecipe(256));
    SetCurve(*picture, CurveOf(kCurveKBytes));
    const PredictedSizes predicted = CurvePredictedFileBytes(*picture);
    ASSERT_EQ(predicted.size(), 101u);
    for (int kbytes : {5, 9, 13, 30}) {
        SCOPED_TRACE(kbytes);
        const EncodeAsk ask = Ask(EncodeBy::kSize, -1, kbytes);
        const EncodePlan plan = PlanEncode(*picture, ask, predicted);
        ASSERT_TRUE(plan.quality);
        EXPECT_EQ(*plan.quality, CodeEncode(*picture, ask, {}).quality);
        ASSERT_TRUE(plan.predictedBytes);
        EXPECT_EQ(*plan.predictedBytes, predicted[static_cast<size_t>(*plan.quality)]);
    }
    const EncodePlan byQuality = PlanEncode(*picture, Ask(EncodeBy::kQuality, 40, 0), predicted);
    EXPECT_EQ(byQuality.quality, 40);
    EXPECT_EQ(byQuality.predictedBytes, predicted[40]);

    std::vector<double> sizes(101);
    for (int q = 0; q <= 100; ++q) sizes[static_cast<size_t>(q)] = 1024.0 * (q + 1);
    EXPECT_EQ(PlanEncode(*picture, Ask(EncodeBy::kMaxSize, -1, 25), sizes).quality, 24);
    const EncodePlan noneWithin = PlanEncode(*picture, Ask(EncodeBy::kMaxSize, -1, 0), sizes);
    EXPECT_EQ(noneWithin.quality, std::nullopt) << "found by coding";
    EXPECT_EQ(noneWithin.predictedBytes, 1024.0) << "the size predicted at quality 0";

    SetCurve(*picture, std::vector<double>(kCurveLength, 1.0));  // flat: no spline
    const EncodeAsk flat = Ask(EncodeBy::kSize, -1, 6);
    EXPECT_EQ(PlanEncode(*picture, flat, predicted).quality, std::nullopt);
    const EncodePlan coded = PlanEncode(*picture, flat, predicted, true);
    ASSERT_TRUE(coded.quality);
    EXPECT_EQ(*coded.quality, OracleQuality(*picture, 6 * 1024));
}

// "Never larger"'s line names the full search's quality and its file's size,
// or, when none fits, the size of quality 0's file.
TEST_F(EncodePictureTest, ExactFitPlanIsTheFullSearch) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        auto picture = Open(TexturedRecipe(128, bits));
        std::vector<uint8_t> lowest;
        const int32_t lowestBytes = EncodeBitmapToBuffer(picture->infoHeader, picture->pixels.get(), 0, &lowest);
        for (int kbytes : {0, 2, 5, 13, 40}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << kbytes << " KBytes");
            const int oracle = OracleQuality(*picture, int64_t{kbytes} * 1024);
            const EncodePlan plan = ExactFitPlan(*picture, kbytes);
            if (oracle < 0) {
                EXPECT_EQ(plan.status, EncodeStatus::kNoneFits);
                EXPECT_EQ(plan.quality, std::nullopt);
                EXPECT_EQ(plan.predictedBytes, lowestBytes);
                continue;
            }
            std::vector<uint8_t> file;
            const int32_t bytes = EncodeBitmapToBuffer(picture->infoHeader, picture->pixels.get(), oracle, &file);
            EXPECT_EQ(plan.quality, oracle);
            EXPECT_EQ(plan.predictedBytes, bytes);
        }
    }
}

// A mid-grey picture codes every block as a DC difference of 0 and an end of
// block, the shortest codes of the standard tables: its file at quality 0 is
// the smallest any picture of its size can have. Counted here from the file's
// own segments and the blocks' codes (2 + 4 bits luminance, 2 + 2 chroma).
TEST_F(EncodePictureTest, SmallestFileIsThatOfAFlatPicture) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        for (int side : {16, 24, 40, 64}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, side " << side);
            BitmapRecipe flat = SquareRecipe(side, bits);
            flat.pixel = [](size_t) { return uint8_t{128}; };
            auto picture = Open(flat);
            std::vector<uint8_t> file;
            ASSERT_GT(EncodeBitmapToBuffer(picture->infoHeader, picture->pixels.get(), 0, &file), 0);
            const int64_t blocks = bits == 8 ? int64_t{(side + 7) / 8} * ((side + 7) / 8) : 0;
            const int64_t units = bits == 24 ? int64_t{(side + 15) / 16} * ((side + 15) / 16) : 0;
            const int64_t codeBits = blocks * 6 + units * (4 * 6 + 2 * 4);
            const size_t segments = file.size() - ReadJpegLayout(file).scan.size();
            EXPECT_EQ(file.size(), segments + static_cast<size_t>((codeBits + 7) / 8));
            EXPECT_EQ(SmallestFileBytes(*picture), static_cast<double>(file.size()));
            // A busy picture of the same size is never smaller, at any quality.
            auto busy = Open(TexturedRecipe(side, bits));
            for (int q : {0, 1, 2, 10, 50}) {
                EXPECT_GE(EncodeBitmapToBuffer(busy->infoHeader, busy->pixels.get(), q, &file), SmallestFileBytes(*busy))
                    << q;
            }
        }
    }
}

TEST(HighestPredictedWithin, TheHighestQualityPredictedToFit) {
    std::vector<double> sizes(101);
    for (int q = 0; q <= 100; ++q) sizes[static_cast<size_t>(q)] = 1024.0 * (q + 1);  // q + 1 KBytes
    const struct {
        int64_t maxBytes;
        std::optional<int> quality;
    } cases[] = {{25 * 1024, 24}, {25 * 1024 - 1, 23}, {200 * 1024, 100}, {1024, 0}, {1023, std::nullopt},
                 {0, std::nullopt}, {-5, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(HighestPredictedWithin(sizes, c.maxBytes), c.quality) << c.maxBytes;
    EXPECT_EQ(HighestPredictedWithin({}, 1 << 20), std::nullopt);
    sizes[3] = std::numeric_limits<double>::quiet_NaN();  // an empty sample's curve
    EXPECT_EQ(HighestPredictedWithin(sizes, 1 << 20), std::nullopt);
    EXPECT_EQ(PredictedAt(sizes, 50), std::nullopt);
}

// A colour picture's prediction, measured now from its sample: one size per
// quality, growing with it, near the files written; nothing once stopped.
TEST_F(EncodePictureTest, MeasuredPredictionOfAColourPicture) {
    std::unique_ptr<Picture> colour = Open(TexturedRecipe(256, 24), 30);
    const std::vector<double> predicted = MeasuredPredictedFileBytes(*colour);
    ASSERT_EQ(predicted.size(), 101u);
    for (int q = 1; q <= 100; ++q) EXPECT_GE(predicted[static_cast<size_t>(q)], predicted[static_cast<size_t>(q - 1)]) << q;
    std::vector<uint8_t> file;
    for (int q : {25, 75}) {
        const int32_t written = EncodeBitmapToBuffer(colour->infoHeader, colour->pixels.get(), q, &file);
        EXPECT_NEAR(predicted[static_cast<size_t>(q)], written, 0.25 * written) << q;
    }
    EXPECT_FALSE(colour->curveBitsPerPixel) << "the picture keeps no curve of its own";
    const std::atomic<bool> stopped{true};
    EXPECT_TRUE(MeasuredPredictedFileBytes(*colour, &stopped).empty());
}

}  // namespace
}  // namespace tarnwell::test
