// Centres a dialog on the stored main-window size and makes it 35 pixels
// taller than its client area. Every dialog calls it first in WM_INITDIALOG.
#pragma once

#include <windows.h>

namespace tarnwell::ui {

void PlaceDialog(HWND dialog);

}  // namespace tarnwell::ui
