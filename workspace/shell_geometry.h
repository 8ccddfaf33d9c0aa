// Arithmetic of the main window and the dialogs: where the window starts, where
// PlaceDialog puts a dialog, and the System Information text. Pure functions,
// so the window's numbers can be checked without a window system.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwell {

struct ScreenRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// Signed division by two, truncating toward zero: Half(-3) is -1.
constexpr int32_t Half(int32_t v) { return v / 2; }

// The main window at start: four fifths of the screen (integer part of 0.8 x
// side), centred with truncating division.
ScreenRect NominalWindowRect(int32_t screenWidth, int32_t screenHeight);

// Where a dialog whose client area is clientWidth x clientHeight goes, given
// the stored main-window size: centred on it (in effect on the screen), its
// outer size the former client size with 35 pixels more height.
ScreenRect PlacedDialogRect(int32_t screenWidth, int32_t screenHeight, int32_t mainWidth, int32_t mainHeight,
                            int32_t clientWidth, int32_t clientHeight);

// The extra height PlaceDialog gives every dialog over its client height.
constexpr int32_t kDialogExtraHeight = 35;

// "System Information:\n\tNumber Of Processors: %ld\n\tFamily: %ld\n\tRevision: %ld\n\tScreen Resolution: %dx%d"
// The processor level and revision are 16-bit values widened without sign.
std::string SystemInformationText(uint32_t processorCount, uint16_t processorLevel, uint16_t processorRevision,
                                  int32_t screenWidth, int32_t screenHeight);

}  // namespace tarnwell
