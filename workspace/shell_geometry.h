// Arithmetic of the main window and the dialogs: where the window starts, where
// PlaceDialog puts a dialog, and the System Information text. Pure functions,
// so the window's numbers can be checked without a window system.
#pragma once

#include <cstdint>
#include <functional>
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

// A dialog laid out for one font whose texts are drawn in a larger one (the
// About box at a high DPI) grows its whole layout by a scale, counted in
// sixteenths: 16 leaves it as it is, 24 makes it half as large again.
constexpr int32_t kLayoutScaleOne = 16;
constexpr int32_t kLayoutScaleMost = 48;  // three times: no layout grows further
// A length scaled and rounded to the nearest pixel (halves away from zero).
int32_t ScaledLength(int32_t length, int32_t sixteenths);
// A rectangle of the layout scaled about the client area's origin: its edges
// are scaled, so controls that touch go on touching.
ScreenRect ScaledLayoutRect(const ScreenRect& rect, int32_t sixteenths);
// The smallest scale from kLayoutScaleOne to kLayoutScaleMost at which
// `fits` holds, or kLayoutScaleMost when none does.
int32_t SmallestFittingScale(const std::function<bool(int32_t sixteenths)>& fits);

// The splash bitmap (bitmapWidth x bitmapHeight) holds its picture in its
// top-left shownWidth x shownHeight pixels, the place its dialog gives it at
// 96 DPI. Where the dialog gives the picture another place, the whole bitmap
// is stretched to this size, so that its picture fills that place; the rest
// stays the face grey it was.
ScreenRect StretchedSplashSize(int32_t bitmapWidth, int32_t bitmapHeight, int32_t shownWidth, int32_t shownHeight,
                               int32_t placeWidth, int32_t placeHeight);

// The Preview window's outer rectangle: as wide as the framed picture but at
// least `titleWidth` (what its caption needs to show the title whole), as high
// as the framed picture, each held to four fifths of the screen, and centred
// on the screen.
ScreenRect PreviewWindowRect(int32_t framedWidth, int32_t framedHeight, int32_t titleWidth, int32_t screenWidth,
                             int32_t screenHeight);

// The tab that Ctrl+Tab (step 1) or Ctrl+Shift+Tab (step -1) selects from
// tab `current` of `count`: the next or previous one, from the last round to
// the first and back. `current` itself when there is no other tab.
int32_t SwitchedTabIndex(int32_t current, int32_t count, int32_t step);

// "System Information:\n\tNumber Of Processors: %ld\n\tFamily: %ld\n\tRevision: %ld\n\tScreen Resolution: %dx%d"
// The processor level and revision are 16-bit values widened without sign.
std::string SystemInformationText(uint32_t processorCount, uint16_t processorLevel, uint16_t processorRevision,
                                  int32_t screenWidth, int32_t screenHeight);

}  // namespace tarnwell
