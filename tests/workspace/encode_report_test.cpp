/*
 * Checks the functions that lay out the status bar, word the encode messages, judge a finished
 * encode and parse typed numbers. The tests share no state and need no fixture: they pass fixed
 * arguments and compare the results with literal values, mostly rows of a table. Rows sit on both
 * sides of a limit where behaviour changes, so a failure names the limit that moved. The streamed
 * arguments after an expectation identify the failing row.
 */
#include "workspace/encode_report.h"

#include <gtest/gtest.h>

#include <climits>

namespace tarnwell {
namespace {

// The parts take 45, 40 and 15 percent of the width, and an edge is added to the already truncated
// edge before it. The losses add up: at 613 the last edge is 611, while truncating only the full
// sum would give 613.
TEST(EncodeStatusBarEdges, TruncatesEachEdge) {
    struct Case {
        int32_t width, first, second, third;
    };
    const Case cases[] = {
        {470, 211, 399, 469},  // 211.5; 211 + 188; 399 + 70.5
        {100, 45, 85, 100},
        {0, 0, 0, 0},
        {1, 0, 0, 0},
        {613, 275, 520, 611},  // 275.85; 275 + 245.2 = 520.2; 520 + 91.95 = 611.95
    };
    for (const Case& c : cases) {
        const StatusBarEdges edges = EncodeStatusBarEdges(c.width);
        EXPECT_EQ(edges.first, c.first) << c.width;
        EXPECT_EQ(edges.second, c.second) << c.width;
        EXPECT_EQ(edges.third, c.third) << c.width;
    }
}

TEST(EncodeStatusTexts, FormatsEachPart) {
    EXPECT_EQ(StatusFileText("C:\\pics\\camera.bmp"), "File: C:\\pics\\camera.bmp");
    EXPECT_EQ(StatusImageSizeText(262198), "Size: 262198 Bytes");
    // A KByte is 1024 bytes and the value is rounded, not cut, to two decimals: 999 / 1024 =
    // 0.9756 gives 0.98.
    EXPECT_EQ(StatusEncodedSizeText(999), "Size: 999 Bytes (0.98 KBytes)");
    EXPECT_EQ(StatusEncodedSizeText(1024), "Size: 1024 Bytes (1.00 KBytes)");
    EXPECT_EQ(StatusEncodedSizeText(25600), "Size: 25600 Bytes (25.00 KBytes)");
    EXPECT_EQ(StatusQualityText(95), "Quality: 95");
    EXPECT_STREQ(kStatusQualityUnknown, "Quality: N/A");
}

TEST(EncodeVerdict, ByQualityAndBySize) {
    const std::string encoded = "Picture Encoded.";
    const std::string zero = "Warning: Picture was encoded with Quality factor 0.";
    const std::string high =
        "When compressing by \"Image Size\", quality of 87 (or higher) may cause unpredictable results. "
        "Try to decrease the image size.";
    struct Case {
        int quality;
        bool byQuality;
        const std::string& verdict;
    };
    // Quality 0 gets its warning in both modes. The other warning needs a by-size encode and a
    // quality of at least 87, so 86 and 87 by size mark the boundary, and 95 and 100 by quality
    // pass without it.
    const Case cases[] = {
        {0, true, zero},      {0, false, zero},     {86, false, encoded}, {87, false, high},
        {100, false, high},   {95, true, encoded},  {100, true, encoded}, {1, false, encoded},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeVerdict(c.quality, c.byQuality), c.verdict) << c.quality;
}

// A file that fits its size needs no warning about high qualities: that
// warning is about the spline's guess.
TEST(WithinSizeVerdict, WarnsOnlyAboutQualityZero) {
    const struct {
        int quality;
        const char* verdict;
    } cases[] = {{0, "Warning: Picture was encoded with Quality factor 0."}, {1, "Picture Encoded."},
                 {86, "Picture Encoded."}, {87, "Picture Encoded."}, {100, "Picture Encoded."}};
    for (const auto& c : cases) EXPECT_EQ(WithinSizeVerdict(c.quality), c.verdict) << c.quality;
}

TEST(NoQualityFitsText, NamesTheTarget) {
    EXPECT_EQ(NoQualityFitsText(3), "No quality from 0 to 100 fits in 3 KBytes; nothing was written.");
    // A negative target is printed with its sign, not raised to 0.
    EXPECT_EQ(NoQualityFitsText(-2), "No quality from 0 to 100 fits in -2 KBytes; nothing was written.");
}

// The outcome is read from what changed between the values passed in and those that came back.
// Both unchanged means cancelled, and this must be tested before a size of -1 is taken as failure:
// -1, -1 -> -1, -1 is cancelled, but -1, -1 -> 0, -1 failed because the quality moved. By quality
// only the size can change, so kSizeNotRequested has to differ from -1.
TEST(ClassifyEncode, TellsCancelledFromFailedAndEncoded) {
    struct Case {
        int32_t qualityIn, sizeIn, qualityOut, sizeOut;
        EncodeOutcome outcome;
    };
    const Case cases[] = {
        // By quality: the size goes in as the unread marker.
        {95, kSizeNotRequested, 95, kSizeNotRequested, EncodeOutcome::kCancelled},
        {95, kSizeNotRequested, 95, -1, EncodeOutcome::kFailed},  // 16-bit picture, unwritable file
        {95, kSizeNotRequested, 95, 41234, EncodeOutcome::kEncoded},
        {0, kSizeNotRequested, 0, 999, EncodeOutcome::kEncoded},
        // By size: the quality goes in as -1.
        {-1, 25, -1, 25, EncodeOutcome::kCancelled},
        {-1, 25, 57, -1, EncodeOutcome::kFailed},
        {-1, 25, 57, 25811, EncodeOutcome::kEncoded},
        {-1, -1, -1, -1, EncodeOutcome::kCancelled},  // a negative target, cancelled
        {-1, -1, 0, -1, EncodeOutcome::kFailed},
        {-1, -1, 0, 640, EncodeOutcome::kEncoded},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyEncode(c.qualityIn, c.sizeIn, c.qualityOut, c.sizeOut), c.outcome)
            << c.qualityIn << " " << c.sizeIn << " -> " << c.qualityOut << " " << c.sizeOut;
    }
}

TEST(EncodeFailureText, SaysWhyWhereKnown) {
    EXPECT_NE(EncodeFailureText(16).find("16-bit picture cannot be coded"), std::string::npos);
    EXPECT_NE(EncodeFailureText(32).find("32-bit picture cannot be coded"), std::string::npos);
    // Depths 8 and 24 can be coded, so for them the text blames the writing of the file.
    EXPECT_NE(EncodeFailureText(8).find("could not be written"), std::string::npos);
    EXPECT_NE(EncodeFailureText(24).find("could not be written"), std::string::npos);
    EXPECT_EQ(EncodeFailureText(24).find("Picture Encoded"), std::string::npos);
}

TEST(ReadDialogInteger, ReadsSignedNumbersAndZeroOtherwise) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // The whole text must be one number, with blanks allowed only around it: "12abc" gives 0, not
    // 12. Both ends of the 32-bit range are accepted, and one past the top gives 0 instead of
    // wrapping or clamping.
    const Case cases[] = {
        {"25", 25},    {"  25  ", 25}, {"-3", -3},          {"+7", 7},          {"0", 0},
        {"", 0},       {"abc", 0},     {"12abc", 0},        {"1 2", 0},         {"-", 0},
        {"2147483647", INT32_MAX},     {"-2147483648", INT32_MIN},              {"2147483648", 0},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadDialogInteger(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tarnwell
