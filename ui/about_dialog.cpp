// The About dialog: version, icon, the three credited pictures; closes on OK,
// Escape and the close box.
#include "ui/about_dialog.h"

#include "ui/dialog_layout.h"
#include "ui/message_font.h"
#include "ui/place_dialog.h"

namespace tarnwell::ui {

namespace {

INT_PTR OnInitDialog(HWND dialog) {
    RECT made{};
    GetClientRect(dialog, &made);  // the template's size, before PlaceDialog changes it
    PlaceDialog(dialog);
    // The template's System font is fixed in size; the texts take the
    // message font, which follows the DPI, and the layout grows with them
    // where they would not fit.
    UseMessageFont(dialog);
    FitLayoutToTexts(dialog, SIZE{made.right - made.left, made.bottom - made.top});
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_COMMAND:
        // OK is 1; Escape and the close box arrive as Cancel, 2.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace tarnwell::ui
