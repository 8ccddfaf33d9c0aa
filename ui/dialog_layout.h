// A dialog laid out for one font whose texts are drawn in another: the About
// box's template is in the System font, whose size does not follow the DPI,
// while its texts take the message font, which does. At 96 DPI they fit; at a
// higher DPI the texts grow and the layout would not.
#pragma once

#include <windows.h>

namespace tarnwell::ui {

// Grows the dialog's layout, the place and size of every control and the
// client area `templateClient` the dialog was made with, by the smallest
// scale at which every text fits its control in the font it is drawn with;
// pictures and icons keep their own size and move with the layout. Then
// places the dialog as PlaceDialog does, for the grown client area. Where the
// texts fit already nothing changes. Gives the scale used, in sixteenths.
int FitLayoutToTexts(HWND dialog, SIZE templateClient);

}  // namespace tarnwell::ui
