// The Options dialog: the percentage of rectangles sampled, changed with an
// up-down control on a read-only edit and applied to the current picture.
#include "ui/options_dialog.h"

#include <commctrl.h>

#include "resources/resource.h"
#include "ui/app.h"
#include "ui/place_dialog.h"
#include "workspace/encode_report.h"

namespace tarnwell::ui {

namespace {

constexpr int kPercentMin = 1;
constexpr int kPercentMax = 100;

// The dialog's one piece of state, the percentage edit (its up-down control
// shares the id 1025), lives in GWLP_USERDATA.
HWND PercentEdit(HWND dialog) { return reinterpret_cast<HWND>(GetWindowLongPtrA(dialog, GWLP_USERDATA)); }

BOOL OnInitDialog(HWND dialog) {
    PlaceDialog(dialog);
    HWND edit = GetDlgItem(dialog, IDC_PERCENT_EDIT);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(edit));
    CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 0, 0, dialog,
                        IDC_PERCENT_EDIT, appInstance, edit, kPercentMax, kPercentMin,
                        ThePictureList().samplePercent);
    return TRUE;
}

// Stores the new percentage, repaints the current picture and then re-samples
// it (only when its rectangle count changes).
void OnOk(HWND dialog) {
    char text[16] = {};
    GetWindowTextA(PercentEdit(dialog), text, sizeof text);
    PictureList& list = ThePictureList();
    list.samplePercent = ReadDialogInteger(text);
    list.SelectCurrentPicture();
    list.ApplySamplePercentToCurrent();
    EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOk(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDOK);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE:
        EndDialog(dialog, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace tarnwell::ui
