/*
 * Checks the logic behind the encode choices with fixed inputs: which methods a bit count allows,
 * the text for a predicted size, the preview title and the holding of dropped files. The text
 * tests fill an ask and a plan by hand, so no picture is encoded and the strings depend on those
 * values alone. Only the drop test carries state from one call to the next.
 */
#include "workspace/encode_prediction.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarnwell {
namespace {

TEST(MethodsFor, OffersOnlyWhatTheCoderCanDo) {
    struct Case {
        int bits;
        bool box, codable, bySize, exactFit;
    };
    // Only 8 and 24 bits are codable here. At 24 bits `bySize` also needs `box`, at 8 bits it does
    // not, and `exactFit` goes with `codable` in every row.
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

EncodeAsk Ask(EncodeBy by) {
    EncodeAsk ask;
    ask.by = by;
    return ask;
}

EncodePlan Planned(std::optional<int> quality, std::optional<double> bytes) {
    EncodePlan plan;
    plan.quality = quality;
    plan.predictedBytes = bytes;
    return plan;
}

TEST(PredictionText, ByQualityOneDecimalOfKBytes) {
    const EncodeAsk ask = Ask(EncodeBy::kQuality);
    // 32153.6 / 1024 is 31.4. A whole number keeps its decimal, so 1024 bytes reads 1.0.
    EXPECT_EQ(PredictionText(ask, Planned(75, 32153.6)), "About 31.4 KBytes");
    EXPECT_EQ(PredictionText(ask, Planned(0, 1024.0)), "About 1.0 KBytes");
    EXPECT_EQ(PredictionText(ask, Planned(100, 101 * 1024.0)), "About 101.0 KBytes");
    EXPECT_EQ(PredictionText(ask, Planned(75, std::nullopt)), "");  // no prediction yet: nothing is shown
}

TEST(PredictionText, BySizeTheQualityAndItsSize) {
    struct Case {
        EncodeBy by;
        std::optional<int> quality;
        std::optional<double> bytes;
        const char* text;
    };
    // For kMaxSize, bytes without a quality mean that not even quality 0 meets the limit, and the
    // text gives the size at quality 0. With neither value the text is empty.
    const Case cases[] = {
        {EncodeBy::kSize, 62, 63 * 1024.0, "Quality 62, about 63.0 KBytes"},
        {EncodeBy::kSize, std::nullopt, std::nullopt, ""},  // no spline
        {EncodeBy::kMaxSize, 24, 25 * 1024.0, "Quality 24, about 25.0 KBytes"},
        {EncodeBy::kMaxSize, std::nullopt, 1024.0, "Even quality 0 is about 1.0 KBytes"},
        {EncodeBy::kMaxSize, std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PredictionText(Ask(c.by), Planned(c.quality, c.bytes)), c.text) << c.text;
}

TEST(PreviewTitle, GroupsTheBytes) {
    // Spaces group the digits in threes from the right: 999 gets none, 1000 one and 12345678 two.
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
    // Passing false returns the held d.bmp ahead of the new e.bmp and empties the store, so no
    // Release has to follow.
    EXPECT_EQ(drops.Offer({"e.bmp"}, false), (std::vector<std::string>{"d.bmp", "e.bmp"}));
    EXPECT_TRUE(drops.empty());
}

}  // namespace
}  // namespace tarnwell
