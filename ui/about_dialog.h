// The About dialog (template 103).
#pragma once

#include <windows.h>

namespace tarnwell::ui {

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tarnwell::ui
