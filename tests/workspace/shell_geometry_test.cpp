/*
 * Checks the arithmetic that places the main window and its dialogs, and the text of the system
 * information box. Sizes go in as plain numbers and rectangles come out, so no screen is needed.
 * Most cases turn on integer truncation, where a different rounding moves a window by one pixel.
 */
#include "workspace/shell_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace tarnwell {

// Google Test finds this by argument-dependent lookup, so it stays outside the unnamed namespace;
// without it a failed comparison would show a rectangle as raw bytes.
void PrintTo(const ScreenRect& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
}

namespace {

struct NominalCase {
    int32_t screenWidth, screenHeight;
    ScreenRect expected;
};

// The size is truncated first and the position derived from it: 1024 * 0.8 = 819.2 gives 819, then
// (1024 - 819) / 2 = 102.5 gives 102.
TEST(ShellGeometry, MainWindowIsFourFifthsOfTheScreenInItsMiddle) {
    const NominalCase cases[] = {
        {1024, 768, {102, 77, 819, 614}},
        {1280, 1024, {128, 102, 1024, 819}},
        {1366, 768, {137, 77, 1092, 614}},
        {800, 600, {80, 60, 640, 480}},
        {1, 1, {0, 0, 0, 0}},  // 0.8 truncates to 0, and (1 - 0) / 2 to 0
        {0, 0, {0, 0, 0, 0}},
    };
    for (const NominalCase& c : cases) {
        EXPECT_EQ(NominalWindowRect(c.screenWidth, c.screenHeight), c.expected)
            << c.screenWidth << "x" << c.screenHeight;
    }
}

TEST(ShellGeometry, FourFifthsAgreesWithIntegerDivisionForEveryCommonSide) {
    // Multiples of 5 are the risk: a floating-point product just under a whole number would
    // truncate one too low.
    for (int32_t side = 0; side <= 8192; ++side) {
        ASSERT_EQ(NominalWindowRect(side, side).width, 4 * side / 5) << side;
    }
}

struct PlaceCase {
    int32_t screenWidth, screenHeight, mainWidth, mainHeight, clientWidth, clientHeight;
    ScreenRect expected;
};

// The dialog is centred on the main window's middle, itself centred on the screen: 112 + 400 - 150
// = 362. The height gets its 35 first and is then halved: 109 + 275 - 117 = 267.
TEST(ShellGeometry, PlacedDialogIsCentredAndThirtyFivePixelsTaller) {
    const PlaceCase cases[] = {
        {1024, 768, 800, 550, 300, 200, {362, 267, 300, 235}},
        // Wider than the screen: half(-3) is -1, so the position is unchanged.
        {1024, 768, 1027, 550, 301, 200, {362, 267, 301, 235}},
        // The nominal size of a 1024x768 screen is odd: 102 + 409 - 150.
        {1024, 768, 819, 614, 300, 200, {361, 267, 300, 235}},
        {1024, 768, 0, 0, 1024, 733, {0, 0, 1024, 768}},
        // A dialog larger than the screen goes above and left of it.
        {1024, 768, 800, 550, 1100, 800, {-38, -33, 1100, 835}},
    };
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(PlacedDialogRect(c.screenWidth, c.screenHeight, c.mainWidth, c.mainHeight, c.clientWidth,
                                   c.clientHeight),
                  c.expected)
            << c.mainWidth << "x" << c.mainHeight << " client " << c.clientWidth << "x" << c.clientHeight;
    }
}

TEST(ShellGeometry, PlacedDialogStaysWithinOnePixelOfTheScreenCentre) {
    // Steps of 7 alternate even and odd sizes. Two odd halves lose a pixel together: at 13, 505 +
    // 6 = 511 instead of 512.
    for (int32_t mainWidth = -50; mainWidth <= 2100; mainWidth += 7) {
        const ScreenRect r = PlacedDialogRect(1024, 768, mainWidth, mainWidth, 300, 200);
        EXPECT_LE(std::abs(r.x - (512 - 150)), 1) << mainWidth;
        EXPECT_LE(std::abs(r.y - (384 - 117)), 1) << mainWidth;
    }
}

TEST(ShellGeometry, HalfTruncatesTowardZero) {
    // Rounding down would give -2 for -3.
    const int32_t cases[][2] = {{-3, -1}, {-1, 0}, {0, 0}, {3, 1}, {4, 2}, {-4, -2}};
    for (const auto& c : cases) EXPECT_EQ(Half(c[0]), c[1]) << c[0];
}

TEST(ShellGeometry, SystemInformationTextFollowsItsFormat) {
    EXPECT_EQ(SystemInformationText(4, 6, 0x9e0a, 1024, 768),
              "System Information:\n\tNumber Of Processors: 4\n\tFamily: 6\n\tRevision: 40458\n\t"
              "Screen Resolution: 1024x768");
    // 16-bit values are widened without sign.
    EXPECT_EQ(SystemInformationText(1, 0xffff, 0xffff, 640, 480),
              "System Information:\n\tNumber Of Processors: 1\n\tFamily: 65535\n\tRevision: 65535\n\t"
              "Screen Resolution: 640x480");
}

}  // namespace
}  // namespace tarnwell
