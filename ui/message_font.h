// The font the system gives message boxes (SPI_GETNONCLIENTMETRICS), for the
// places where the window chooses a font itself: the tab labels and the About
// box. It follows the system's DPI, where the stock GUI font does not.
#pragma once

#include <windows.h>

namespace tarnwell::ui {

// Made on first use and kept for the run; the stock GUI font when the system
// gives no metrics. Callers never delete it.
HFONT MessageFont();

// Gives `window` and each of its child windows the message font.
void UseMessageFont(HWND window);

}  // namespace tarnwell::ui
