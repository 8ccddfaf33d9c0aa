// Process-wide state of the Windows shell: the instance, the main window, its
// tab control, the size dialogs are placed by, and the one picture list.
#pragma once

#include <windows.h>

#include "workspace/picture_list.h"

namespace tarnwell::ui {

extern HINSTANCE appInstance;
extern HWND mainWindow;
extern HWND tabControl;
extern int mainWidth;   // nominal size at start, then the client size of each resize
extern int mainHeight;
extern SYSTEM_INFO systemInfo;
extern HWND splashDialog;

// The global picture list, made on first use with the Win32 host.
PictureList& ThePictureList();

}  // namespace tarnwell::ui
