// The Encode dialog (template 136).
#pragma once

#include <windows.h>

#include "workspace/picture_list.h"

namespace tarnwell::ui {

// What the dialog is opened for, handed over in DialogBoxParam's lParam: the
// list that encodes and keeps "Never larger than this size", and its current
// picture.
struct EncodeDialogInput {
    PictureList& pictures;
    Picture& picture;
};

INT_PTR CALLBACK EncodeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the dialog modally over `owner` for the list's current picture.
void ShowEncodeDialog(HWND owner, PictureList& pictures, Picture& picture);

// The dialog's three-part status bar across the bottom of its client area,
// with the opening texts for `picture`: its file, its bitmap file size, no quality yet.
HWND CreateEncodeStatusBar(HWND dialog, const Picture& picture);

}  // namespace tarnwell::ui
