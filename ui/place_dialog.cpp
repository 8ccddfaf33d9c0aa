/*
 * Takes a dialog's client size, measured or given by the caller, and moves the window to the
 * rectangle PlacedDialogRect works out; CreateMainWindow must have stored the main size first.
 */
#include "ui/place_dialog.h"

#include "ui/app.h"
#include "workspace/shell_geometry.h"

namespace tarnwell::ui {

void PlaceDialog(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    PlaceDialogWithClient(dialog, client.right - client.left, client.bottom - client.top);
}

void PlaceDialogWithClient(HWND dialog, int clientWidth, int clientHeight) {
    const ScreenRect placed = PlacedDialogRect(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                               App().mainWidth, App().mainHeight, clientWidth, clientHeight);
    // SWP_NOZORDER makes Windows ignore the null insert-after handle; SWP_SHOWWINDOW shows the
    // dialog already here.
    SetWindowPos(dialog, nullptr, placed.x, placed.y, placed.width, placed.height, SWP_NOZORDER | SWP_SHOWWINDOW);
}

}  // namespace tarnwell::ui
