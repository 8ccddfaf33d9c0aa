#include "workspace/encode_prediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwell {
namespace {

// Sizes rising with quality: 1024 * (q + 1) bytes, so quality q is predicted
// at q + 1 KBytes.
PredictedSizes Linear() {
    PredictedSizes sizes(101);
    for (int q = 0; q <= 100; ++q) sizes[static_cast<size_t>(q)] = 1024.0 * (q + 1);
    return sizes;
}

TEST(MethodsFor, OffersOnlyWhatTheCoderCanDo) {
    struct Case {
        int bits;
        bool box, codable, bySize, exactFit;
    };
    const Case cases[] = {
        {8, false, true, true, true},    {8, true, true, true, true},
        {24, false, true, false, true},  {24, true, true, true, true},
        {16, false, false, false, false}, {16, true, false, false, false},  // by size would end in a refusal
        {32, true, false, false, false}, {1, true, false, false, false},
    };
    for (const Case& c : cases) {
        const EncodeMethods m = MethodsFor(c.bits, c.box);
        EXPECT_EQ(m.codable, c.codable) << c.bits << " " << c.box;
        EXPECT_EQ(m.bySize, c.bySize) << c.bits << " " << c.box;
        EXPECT_EQ(m.exactFit, c.exactFit) << c.bits << " " << c.box;
    }
}

TEST(QualityPredictionText, OneDecimalOfKBytes) {
    PredictedSizes sizes = Linear();
    sizes[75] = 32153.6;  // 31.4 KBytes
    EXPECT_EQ(QualityPredictionText(sizes, 75), "About 31.4 KBytes");
    EXPECT_EQ(QualityPredictionText(sizes, 0), "About 1.0 KBytes");
    EXPECT_EQ(QualityPredictionText(sizes, 100), "About 101.0 KBytes");
    EXPECT_EQ(QualityPredictionText(sizes, 101), "");
    EXPECT_EQ(QualityPredictionText(sizes, -1), "");
    EXPECT_EQ(QualityPredictionText({}, 75), "");  // no prediction yet: nothing is shown
    PredictedSizes broken = Linear();
    broken[3] = std::numeric_limits<double>::quiet_NaN();  // an empty sample's curve
    EXPECT_EQ(QualityPredictionText(broken, 75), "");
}

TEST(SizePredictionText, SplineOrExactFit) {
    const PredictedSizes sizes = Linear();
    struct Case {
        int kbytes;
        bool exactFit;
        int spline;
        const char* text;
    };
    const Case cases[] = {
        {25, false, 62, "Quality 62, about 63.0 KBytes"},  // the spline's quality, whatever it predicts
        {25, false, -1, ""},
        {25, true, 62, "Quality 24, about 25.0 KBytes"},    // 25 KBytes fits exactly
        {200, true, -1, "Quality 100, about 101.0 KBytes"},
        {0, true, -1, "Even quality 0 is about 1.0 KBytes"},
        {-5, true, -1, "Even quality 0 is about 1.0 KBytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SizePredictionText(sizes, c.kbytes, c.exactFit, c.spline), c.text) << c.kbytes;
    }
    EXPECT_EQ(SizePredictionText({}, 25, true, 62), "");
}

TEST(PreviewTitle, GroupsTheBytes) {
    EXPECT_EQ(PreviewTitle(75, 31204), "Preview - quality 75, 31 204 bytes");
    EXPECT_EQ(PreviewTitle(0, 999), "Preview - quality 0, 999 bytes");
    EXPECT_EQ(PreviewTitle(100, 1000), "Preview - quality 100, 1 000 bytes");
    EXPECT_EQ(PreviewTitle(90, 12345678), "Preview - quality 90, 12 345 678 bytes");
}

TEST(HeldDrops, HoldsWhileBusyAndKeepsTheOrder) {
    HeldDrops drops;
    EXPECT_TRUE(drops.Offer({"a.bmp", "b.bmp"}, true).empty());
    EXPECT_TRUE(drops.Offer({"c.bmp"}, true).empty());
    EXPECT_FALSE(drops.empty());
    EXPECT_EQ(drops.Release(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
    EXPECT_TRUE(drops.empty());
    EXPECT_TRUE(drops.Release().empty());
    // A drop on a free window opens at once, after anything still held.
    EXPECT_TRUE(drops.Offer({"d.bmp"}, true).empty());
    EXPECT_EQ(drops.Offer({"e.bmp"}, false), (std::vector<std::string>{"d.bmp", "e.bmp"}));
    EXPECT_TRUE(drops.empty());
}

}  // namespace
}  // namespace tarnwell
