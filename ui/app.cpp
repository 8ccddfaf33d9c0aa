#include "ui/app.h"

#include "ui/win32_workspace_host.h"

namespace tarnwell::ui {

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
HWND tabControl = nullptr;
int mainWidth = 0;
int mainHeight = 0;
SYSTEM_INFO systemInfo{};
HWND splashDialog = nullptr;

namespace {

// The host outlives the list: both are function statics, the host made first.
Win32WorkspaceHost& TheHost() {
    static Win32WorkspaceHost host;
    return host;
}

}  // namespace

PictureList& ThePictureList() {
    static PictureList list(TheHost());
    return list;
}

}  // namespace tarnwell::ui
