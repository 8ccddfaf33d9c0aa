// The application record: the state the Windows shell keeps for its one run,
// the instance, the main window and its tab control, the size dialogs are
// placed by, the processor facts, the open splash, the files dropped while a dialog is up, and the one picture list
// with the Win32 host it drives.
#pragma once

#include <windows.h>

#include "ui/win32_workspace_host.h"
#include "workspace/encode_prediction.h"
#include "workspace/picture_list.h"

namespace tarnwell::ui {

struct Application {
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    HWND tabControl = nullptr;
    int mainWidth = 0;  // nominal size at start, then the client size of each resize
    int mainHeight = 0;
    SYSTEM_INFO systemInfo{};
    HWND splashDialog = nullptr;
    // Files dropped while a modal dialog or the splash holds the main window,
    // opened once it is free again.
    HeldDrops heldDrops;
    // The Encode dialog's Preview window while it is open.
    HWND previewWindow = nullptr;
    // The host is declared first, so it outlives the list that calls it.
    Win32WorkspaceHost host;
    PictureList pictures{host};
};

// The record, made on first use (WinMain makes it before the window exists).
Application& App();

}  // namespace tarnwell::ui
