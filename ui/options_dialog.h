// The Options dialog (template 140).
#pragma once

#include <windows.h>

namespace tarnwell::ui {

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tarnwell::ui
