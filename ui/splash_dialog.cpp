#include "ui/splash_dialog.h"

#include "resources/resource.h"
#include "ui/app.h"
#include "ui/place_dialog.h"

namespace tarnwell::ui {

namespace {

// Ends the splash and forgets it, so the timer can never act on a window
// that is gone.
INT_PTR EndSplash(HWND dialog) {
    if (App().splashDialog == dialog) App().splashDialog = nullptr;
    EndDialog(dialog, IDOK);
    return TRUE;
}

INT_PTR OnSplashInit(HWND dialog) {
    PlaceDialog(dialog);
    SetTimer(App().mainWindow, kSplashTimerId, kSplashMilliseconds, nullptr);
    App().splashDialog = dialog;
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK SplashDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
    case WM_INITDIALOG:
        return OnSplashInit(dialog);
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
    DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_SPLASH), App().mainWindow, SplashDialogProc, 0);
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
