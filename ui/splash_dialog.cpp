#include "ui/splash_dialog.h"

#include "resources/resource.h"
#include "ui/app.h"
#include "ui/place_dialog.h"
#include "ui/scoped_win.h"

namespace tarnwell::ui {

namespace {

// Ends the splash and forgets it, so the timer can never act on a window
// that is gone.
INT_PTR EndSplash(HWND dialog) {
    if (App().splashDialog == dialog) App().splashDialog = nullptr;
    EndDialog(dialog, IDOK);
    return TRUE;
}

// The splash picture loaded again with its face grey mapped to the dialog's
// own face colour: the part of the bitmap outside the picture control's
// place then blends into the dialog. The static control keeps the bitmap of
// the template if this fails.
void ShowSplashPicture(HWND dialog, HBITMAP mapped) {
    HWND picture = GetWindow(dialog, GW_CHILD);
    if (picture == nullptr || mapped == nullptr) return;
    HANDLE previous = reinterpret_cast<HANDLE>(
        SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(mapped)));
    // The template's bitmap is no longer drawn; the control does not delete it.
    if (previous != nullptr && previous != mapped) DeleteObject(previous);
}

INT_PTR OnSplashInit(HWND dialog, LPARAM mapped) {
    PlaceDialog(dialog);
    ShowSplashPicture(dialog, reinterpret_cast<HBITMAP>(mapped));
    SetTimer(App().mainWindow, kSplashTimerId, kSplashMilliseconds, nullptr);
    App().splashDialog = dialog;
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK SplashDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnSplashInit(dialog, lParam);
    case WM_CLOSE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return EndSplash(dialog);
    case WM_COMMAND:
        // The dialog manager turns Enter and Escape into IDOK and IDCANCEL
        // before any WM_KEYDOWN reaches us; they are key presses too.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) return EndSplash(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

void ShowSplash() {
    // Deleted once the dialog, and with it the control that draws it, is gone.
    const ScopedGdiObj<HBITMAP> mapped(static_cast<HBITMAP>(
        LoadImageA(App().instance, MAKEINTRESOURCEA(IDB_SPLASH), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
    DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_SPLASH), App().mainWindow, SplashDialogProc,
                    reinterpret_cast<LPARAM>(mapped.get()));
    App().splashDialog = nullptr;
}

void OnSplashTimer() {
    KillTimer(App().mainWindow, kSplashTimerId);
    if (App().splashDialog != nullptr) {
        HWND dialog = App().splashDialog;
        App().splashDialog = nullptr;
        EndDialog(dialog, IDOK);
    }
}

}  // namespace tarnwell::ui
