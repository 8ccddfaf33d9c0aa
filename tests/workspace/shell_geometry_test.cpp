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

TEST(ShellGeometry, LayoutScalesByItsEdgesRoundingToTheNearestPixel) {
    EXPECT_EQ(ScaledLength(0, 24), 0);
    EXPECT_EQ(ScaledLength(10, 16), 10);
    EXPECT_EQ(ScaledLength(10, 24), 15);
    EXPECT_EQ(ScaledLength(11, 24), 17);   // 16.5, a half away from zero
    EXPECT_EQ(ScaledLength(-11, 24), -17);
    EXPECT_EQ(ScaledLength(7, 20), 9);     // 8.75
    EXPECT_EQ(ScaledLength(100000000, 48), 300000000);
    // Two controls that touch (the second begins where the first ends) still
    // touch when scaled; their widths may differ by the rounding.
    const ScreenRect first{11, 5, 11, 20}, second{22, 5, 11, 20};
    const ScreenRect a = ScaledLayoutRect(first, 24), b = ScaledLayoutRect(second, 24);
    EXPECT_EQ(a, (ScreenRect{17, 8, 16, 30}));  // 16.5 .. 33 -> 17 .. 33
    EXPECT_EQ(b, (ScreenRect{33, 8, 17, 30}));  // 33 .. 49.5 -> 33 .. 50
    EXPECT_EQ(ScaledLayoutRect(first, 16), first);
}

TEST(ShellGeometry, SmallestFittingScaleIsTheFirstThatFits) {
    EXPECT_EQ(SmallestFittingScale([](int32_t) { return true; }), 16);
    EXPECT_EQ(SmallestFittingScale([](int32_t s) { return s >= 23; }), 23);
    EXPECT_EQ(SmallestFittingScale([](int32_t) { return false; }), 48);
    int asked = 0;
    SmallestFittingScale([&](int32_t s) {
        ++asked;
        return s >= 20;
    });
    EXPECT_EQ(asked, 5) << "16 to 20, then no further";
}

TEST(ShellGeometry, SplashStretchesSoThatItsPictureFillsItsPlace) {
    struct Case {
        int32_t placeWidth, placeHeight;
        ScreenRect expected;
    };
    const Case cases[] = {
        {549, 375, {0, 0, 583, 390}},  // 96 DPI: as drawn
        {824, 578, {0, 0, 875, 601}},  // 144 DPI: 583 x 824 / 549 = 875.03, 390 x 578 / 375 = 601.1
        {686, 478, {0, 0, 728, 497}},  // 120 DPI: 728.48, 497.1
        {0, 375, {0, 0, 583, 390}},    // no place: as drawn
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StretchedSplashSize(583, 390, 549, 375, c.placeWidth, c.placeHeight), c.expected)
            << c.placeWidth << "x" << c.placeHeight;
    }
}

TEST(ShellGeometry, PreviewIsWideEnoughForItsTitleAndHeldToTheScreen) {
    struct Case {
        int32_t framedWidth, framedHeight, titleWidth;
        ScreenRect expected;  // on a 1024 x 768 screen
    };
    const Case cases[] = {
        {1040, 1060, 300, {102, 77, 819, 614}},  // a large picture: four fifths of the screen
        {528, 550, 300, {248, 109, 528, 550}},   // a picture wider than its title
        {48, 71, 330, {347, 348, 330, 71}},      // a small one takes its title's width
        {48, 71, 2000, {102, 348, 819, 71}},     // but never more than four fifths
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewWindowRect(c.framedWidth, c.framedHeight, c.titleWidth, 1024, 768), c.expected)
            << c.framedWidth << "x" << c.framedHeight << " title " << c.titleWidth;
    }
}

TEST(ShellGeometry, TabKeysMoveToTheNeighbourAndWrapAtTheEnds) {
    struct Case {
        int32_t current, count, step, expected;
    };
    const Case cases[] = {
        {0, 3, 1, 1},  {1, 3, 1, 2},  {2, 3, 1, 0},    // forward, the last wraps to the first
        {2, 3, -1, 1}, {1, 3, -1, 0}, {0, 3, -1, 2},   // back, the first wraps to the last
        {0, 2, 1, 1},  {1, 2, 1, 0},  {0, 2, -1, 1},   // two tabs: either key swaps them
        {0, 1, 1, 0},  {0, 1, -1, 0},                  // one tab stays
        {0, 0, 1, 0},  {0, 0, -1, 0},                  // no tab: nothing to move to
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwitchedTabIndex(c.current, c.count, c.step), c.expected)
            << c.current << " of " << c.count << " step " << c.step;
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
