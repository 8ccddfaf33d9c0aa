/*
 * Computes start-up and dialog rectangles and formats the system text purely from the numbers
 * passed in, keeping no state between calls.
 */
#include "workspace/shell_geometry.h"

#include <cstdio>

namespace tarnwell {

namespace {

// Integer part of 0.8 x side, computed as the window system does it in double.
int32_t FourFifths(int32_t side) { return static_cast<int32_t>(0.8 * static_cast<double>(side)); }

}  // namespace

ScreenRect NominalWindowRect(int32_t screenWidth, int32_t screenHeight) {
    ScreenRect r;
    r.width = FourFifths(screenWidth);
    r.height = FourFifths(screenHeight);
    // Uses the already truncated width: a 1024-pixel screen gives 819, then 205 / 2 = 102.
    r.x = (screenWidth - r.width) / 2;
    r.y = (screenHeight - r.height) / 2;
    return r;
}

ScreenRect PlacedDialogRect(int32_t screenWidth, int32_t screenHeight, int32_t mainWidth, int32_t mainHeight,
                            int32_t clientWidth, int32_t clientHeight) {
    ScreenRect r;
    // Each half truncates on its own, so the result can be a pixel off direct centring: screen
    // 1024, main 819, client 400 give 102 + 409 - 200 = 311, not 312.
    r.x = Half(screenWidth - mainWidth) + Half(mainWidth) - Half(clientWidth);
    // The extra height is added before halving, so the outer frame is centred.
    r.y = Half(screenHeight - mainHeight) + Half(mainHeight) - Half(clientHeight + kDialogExtraHeight);
    r.width = clientWidth;
    r.height = clientHeight + kDialogExtraHeight;
    return r;
}

std::string SystemInformationText(uint32_t processorCount, uint16_t processorLevel, uint16_t processorRevision,
                                  int32_t screenWidth, int32_t screenHeight) {
    char text[256];
    // The casts make each argument match its %ld or %d, since variadic arguments are not converted
    // to suit the format.
    std::snprintf(text, sizeof text,
                  "System Information:\n\tNumber Of Processors: %ld\n\tFamily: %ld\n\tRevision: %ld\n\t"
                  "Screen Resolution: %dx%d",
                  static_cast<long>(processorCount), static_cast<long>(processorLevel),
                  static_cast<long>(processorRevision), static_cast<int>(screenWidth), static_cast<int>(screenHeight));
    return text;
}

}  // namespace tarnwell
