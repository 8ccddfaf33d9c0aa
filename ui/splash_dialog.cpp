#include "ui/splash_dialog.h"

#include "resources/resource.h"
#include "ui/app.h"
#include "ui/place_dialog.h"
#include "ui/scoped_win.h"
#include "workspace/shell_geometry.h"

namespace tarnwell::ui {

namespace {

// Ends the splash and forgets it, so the timer can never act on a window
// that is gone.
INT_PTR EndSplash(HWND dialog) {
    if (App().splashDialog == dialog) App().splashDialog = nullptr;
    EndDialog(dialog, IDOK);
    return TRUE;
}

// The bitmaps the splash shows, owned by ShowSplash until the dialog has gone:
// the picture with its face grey mapped to the dialog's own face colour, and,
// where the dialog's font is not the one the picture was drawn for, the same
// stretched to fill the picture's place.
struct SplashBitmaps {
    HBITMAP mapped = nullptr;
    HBITMAP stretched = nullptr;
};

// The part of the bitmap that holds the picture: the size of its control,
// 366 x 231 dialog units in template 143, at 96 DPI. The size is mapped on
// its own, as the dialog maps it when it makes the control.
constexpr SIZE kPictureDrawn{549, 375};
constexpr RECT kPictureUnits{0, 0, 366, 231};

// The bitmap stretched so that its picture fills the control's place in the
// dialog's font at the present DPI; null where the picture fills it as it is.
HBITMAP StretchToPlace(HWND dialog, HBITMAP mapped) {
    RECT place = kPictureUnits;
    BITMAP bitmap{};
    if (mapped == nullptr || !MapDialogRect(dialog, &place) || GetObjectA(mapped, sizeof bitmap, &bitmap) == 0) {
        return nullptr;
    }
    const ScreenRect size = StretchedSplashSize(bitmap.bmWidth, bitmap.bmHeight, kPictureDrawn.cx, kPictureDrawn.cy,
                                                place.right - place.left, place.bottom - place.top);
    if (size.width == bitmap.bmWidth && size.height == bitmap.bmHeight) return nullptr;
    const ScopedGetDC screen(nullptr);
    const ScopedMemoryDC from(screen.get()), to(screen.get());
    HBITMAP stretched = CreateCompatibleBitmap(screen.get(), size.width, size.height);
    if (stretched == nullptr || from.get() == nullptr || to.get() == nullptr) {
        if (stretched != nullptr) DeleteObject(stretched);
        return nullptr;
    }
    {
        const ScopedSelectObject source(from.get(), mapped), target(to.get(), stretched);
        SetStretchBltMode(to.get(), HALFTONE);  // averaged, not every other pixel doubled
        SetBrushOrgEx(to.get(), 0, 0, nullptr);
        StretchBlt(to.get(), 0, 0, size.width, size.height, from.get(), 0, 0, bitmap.bmWidth, bitmap.bmHeight, SRCCOPY);
    }
    return stretched;
}

// The splash picture loaded again with its face grey mapped to the dialog's
// own face colour: the part of the bitmap outside the picture control's
// place then blends into the dialog. The static control keeps the bitmap of
// the template if this fails.
void ShowSplashPicture(HWND dialog, SplashBitmaps& bitmaps) {
    HWND picture = GetWindow(dialog, GW_CHILD);
    if (picture == nullptr || bitmaps.mapped == nullptr) return;
    bitmaps.stretched = StretchToPlace(dialog, bitmaps.mapped);
    HBITMAP mapped = bitmaps.stretched != nullptr ? bitmaps.stretched : bitmaps.mapped;
    HANDLE previous = reinterpret_cast<HANDLE>(
        SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(mapped)));
    // The template's bitmap is no longer drawn; the control does not delete it.
    if (previous != nullptr && previous != mapped) DeleteObject(previous);
}

INT_PTR OnSplashInit(HWND dialog, LPARAM bitmaps) {
    PlaceDialog(dialog);
    ShowSplashPicture(dialog, *reinterpret_cast<SplashBitmaps*>(bitmaps));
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
    // Deleted once the dialog, and with it the control that draws them, is gone.
    const ScopedGdiObj<HBITMAP> mapped(static_cast<HBITMAP>(
        LoadImageA(App().instance, MAKEINTRESOURCEA(IDB_SPLASH), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
    SplashBitmaps bitmaps{mapped.get(), nullptr};
    DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_SPLASH), App().mainWindow, SplashDialogProc,
                    reinterpret_cast<LPARAM>(&bitmaps));
    const ScopedGdiObj<HBITMAP> stretched(bitmaps.stretched);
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
