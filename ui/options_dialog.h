// The Options dialog (template 140).
#pragma once

#include <windows.h>

#include "workspace/picture_list.h"

namespace tarnwell::ui {

// lParam of WM_INITDIALOG: the PictureList whose sample percentage it edits.
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the dialog modally over `owner` for `pictures`.
void ShowOptionsDialog(HWND owner, PictureList& pictures);

}  // namespace tarnwell::ui
