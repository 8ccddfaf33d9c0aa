// Tarnwell's entry point: the main window, the splash, the pictures named on
// the command line, the message loop.
#include <windows.h>

#include "ui/app.h"
#include "ui/main_window.h"
#include "ui/shell_files.h"
#include "ui/splash_dialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand) {
    using namespace tarnwell::ui;
    App().instance = instance;  // the record, and its one picture list, exist before the window does
    RegisterCommonControls();  // without them the controls are missing, but the window still opens
    if (!RegisterMainWindowClass()) return 0;
    HWND window = CreateMainWindow();
    if (window == nullptr) return 0;
    HACCEL accelerators = LoadMainAccelerators();
    ShowMainWindow(window, showCommand);
    ShowSplash();
    OpenPictureFiles(CommandLineFiles());
    return RunMessageLoop(accelerators);
}
