// Centres a dialog on the stored main-window size and makes it 35 pixels
// taller than its client area. Every dialog calls it first in WM_INITDIALOG.
#pragma once

#include <windows.h>

namespace tarnwell::ui {

void PlaceDialog(HWND dialog);
// The same rule for a dialog whose client area is to be clientWidth x
// clientHeight: one whose layout has grown (ui/dialog_layout.h).
void PlaceDialogWithClient(HWND dialog, int clientWidth, int clientHeight);

}  // namespace tarnwell::ui
