// The Encode dialog (template 136).
#pragma once

#include <windows.h>

namespace tarnwell::ui {

INT_PTR CALLBACK EncodeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog's three-part status bar across the bottom of its client area,
// with the opening texts for the current picture.
HWND CreateEncodeStatusBar(HWND dialog);

}  // namespace tarnwell::ui
