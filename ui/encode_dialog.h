// The Encode dialog (template 136).
#pragma once

#include <windows.h>

namespace tarnwell::ui {

INT_PTR CALLBACK EncodeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tarnwell::ui
