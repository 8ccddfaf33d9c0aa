/*
 * Computes window, dialog and splash rectangles, layout scales and tab indexes from plain
 * integers, and formats the system text. The functions keep no state and call no window system, so
 * results depend on the arguments alone, apart from the caller's `fits` test. Divisions truncate
 * toward zero unless a half is added first to round.
 */
#include "workspace/shell_geometry.h"

#include <algorithm>
#include <cstdio>

namespace tarnwell {

namespace {

// Integer part of 0.8 x side, computed as the window system does it in double.
int32_t FourFifths(int32_t side) { return static_cast<int32_t>(0.8 * static_cast<double>(side)); }

}  // namespace

// A 1366 x 768 screen gives 1092 x 614 at (137, 77).
ScreenRect NominalWindowRect(int32_t screenWidth, int32_t screenHeight) {
    ScreenRect r;
    r.width = FourFifths(screenWidth);
    r.height = FourFifths(screenHeight);
    r.x = (screenWidth - r.width) / 2;
    r.y = (screenHeight - r.height) / 2;
    return r;
}

// The product is taken in 64 bits so that it cannot overflow. Half the divisor is added away from
// zero before the truncating division: 5 at 24 sixteenths is 120, then 128 / 16 = 8, and -5 gives
// -8.
int32_t ScaledLength(int32_t length, int32_t sixteenths) {
    const int64_t scaled = int64_t{length} * sixteenths;
    const int64_t half = kLayoutScaleOne / 2;
    return static_cast<int32_t>(scaled >= 0 ? (scaled + half) / kLayoutScaleOne : (scaled - half) / kLayoutScaleOne);
}

// Width comes from the scaled edges, not from scaling the width. At 24, x 5 and width 5 give edges
// 8 and 15, so width 7; a neighbour starting at 10 also lands on 15. Scaling the width alone would
// give 8 and overlap it.
ScreenRect ScaledLayoutRect(const ScreenRect& rect, int32_t sixteenths) {
    const int32_t left = ScaledLength(rect.x, sixteenths), top = ScaledLength(rect.y, sixteenths);
    const int32_t right = ScaledLength(rect.x + rect.width, sixteenths);
    const int32_t bottom = ScaledLength(rect.y + rect.height, sixteenths);
    return {left, top, right - left, bottom - top};
}

int32_t SmallestFittingScale(const std::function<bool(int32_t sixteenths)>& fits) {
    for (int32_t scale = kLayoutScaleOne; scale < kLayoutScaleMost; ++scale) {
        if (fits(scale)) return scale;
    }
    // The largest scale is returned untested, so a caller cannot take it as proof that the texts
    // fit.
    return kLayoutScaleMost;
}

ScreenRect StretchedSplashSize(int32_t bitmapWidth, int32_t bitmapHeight, int32_t shownWidth, int32_t shownHeight,
                               int32_t placeWidth, int32_t placeHeight) {
    // Without a usable shown size or place the bitmap keeps its own size, which also keeps zero
    // out of the divisor.
    if (shownWidth <= 0 || shownHeight <= 0 || placeWidth <= 0 || placeHeight <= 0) {
        return {0, 0, bitmapWidth, bitmapHeight};
    }
    // Rounded to the nearest pixel, so that the picture's edge lands on the place's.
    const auto stretch = [](int32_t length, int32_t shown, int32_t place) {
        return static_cast<int32_t>((int64_t{length} * place + shown / 2) / shown);
    };
    return {0, 0, stretch(bitmapWidth, shownWidth, placeWidth), stretch(bitmapHeight, shownHeight, placeHeight)};
}

ScreenRect PreviewWindowRect(int32_t framedWidth, int32_t framedHeight, int32_t titleWidth, int32_t screenWidth,
                             int32_t screenHeight) {
    ScreenRect r;
    // The screen limit is applied last and so beats the title width: on a screen 800 wide, a title
    // needing 700 still gets 640.
    r.width = std::min(std::max(framedWidth, titleWidth), screenWidth * 4 / 5);
    r.height = std::min(framedHeight, screenHeight * 4 / 5);
    r.x = (screenWidth - r.width) / 2;
    r.y = (screenHeight - r.height) / 2;
    return r;
}

int32_t SwitchedTabIndex(int32_t current, int32_t count, int32_t step) {
    if (count <= 1 || current < 0 || current >= count) return current;
    // The remainder of a negative step is negative, so `count` is added before the last one: from
    // tab 0 of 3, step -1 gives 2.
    return (current + step % count + count) % count;
}

ScreenRect PlacedDialogRect(int32_t screenWidth, int32_t screenHeight, int32_t mainWidth, int32_t mainHeight,
                            int32_t clientWidth, int32_t clientHeight) {
    ScreenRect r;
    // Each term is halved separately, and the truncations can differ from halving once: screen
    // 1024, main 819 and client 300 give 102 + 409 - 150 = 361, not 362.
    r.x = Half(screenWidth - mainWidth) + Half(mainWidth) - Half(clientWidth);
    r.y = Half(screenHeight - mainHeight) + Half(mainHeight) - Half(clientHeight + kDialogExtraHeight);
    r.width = clientWidth;
    r.height = clientHeight + kDialogExtraHeight;
    return r;
}

std::string SystemInformationText(uint32_t processorCount, uint16_t processorLevel, uint16_t processorRevision,
                                  int32_t screenWidth, int32_t screenHeight) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "System Information:\n\tNumber Of Processors: %ld\n\tFamily: %ld\n\tRevision: %ld\n\t"
                  "Screen Resolution: %dx%d",
                  static_cast<long>(processorCount), static_cast<long>(processorLevel),
                  static_cast<long>(processorRevision), static_cast<int>(screenWidth), static_cast<int>(screenHeight));
    return text;
}

}  // namespace tarnwell
