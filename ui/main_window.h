// The main window: its class, its creation at four fifths of the screen, the
// window procedure, and the start-up steps and message loop WinMain runs (the
// UI tests run the same steps to start the real window in-process).
#pragma once

#include <windows.h>

namespace tarnwell::ui {

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the common control classes the window and its dialogs use (the
// tab control, the Encode dialog's trackbar, the up-down controls): before
// the main window and any dialog template is made. False when that fails.
bool RegisterCommonControls();
// Registers "WINCLASS1" for App().instance. False when registration fails.
bool RegisterMainWindowClass();
// Stores the nominal size in App().mainWidth/mainHeight and creates the main window
// centred on the screen (WM_CREATE and the first WM_SIZE run inside). Null on failure.
HWND CreateMainWindow();
// Accelerator table 109; null when it cannot be loaded (the menu still works).
HACCEL LoadMainAccelerators();
// Shows and paints the window, then stores it in App().mainWindow.
void ShowMainWindow(HWND window, int showCommand);
// Runs the message loop with the accelerators of the main window until the
// quit message; returns its exit code.
int RunMessageLoop(HACCEL accelerators);

}  // namespace tarnwell::ui
