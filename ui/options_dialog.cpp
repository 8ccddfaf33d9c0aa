// The Options dialog: the percentage of rectangles sampled, changed with an
// up-down control on a read-only edit and applied to the current picture.
#include "ui/options_dialog.h"

#include <commctrl.h>

#include <memory>

#include "ratecontrol/encode_plan.h"
#include "resources/resource.h"
#include "ui/app.h"  // the instance the dialog and its controls belong to
#include "ui/dialog_state.h"
#include "ui/place_dialog.h"
#include "workspace/encode_report.h"

namespace tarnwell::ui {

namespace {

// The dialog's state, kept in GWLP_USERDATA: the list it edits (from
// DialogBoxParam's lParam) and the percentage edit, looked up once before its
// up-down control, which shares the id 1025, exists.
struct OptionsDialogState {
    PictureList& pictures;
    HWND percentEdit;
};

BOOL OnInitDialog(HWND dialog, PictureList& pictures) {
    PlaceDialog(dialog);
    HWND edit = GetDlgItem(dialog, IDC_PERCENT_EDIT);
    AttachDialogState(dialog, std::make_unique<OptionsDialogState>(OptionsDialogState{pictures, edit}));
    // The arrow keys in the read-only edit move the number too.
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
    CreateUpDownControl(kStyle, 0, 0, 0, 0, dialog, IDC_PERCENT_EDIT, App().instance, edit, kSamplePercentMax,
                        kSamplePercentMin, pictures.samplePercent);
    return TRUE;
}

// Stores the new percentage, repaints the current picture and then re-samples
// it (only when its rectangle count changes).
void OnOk(HWND dialog, const OptionsDialogState& state) {
    char text[16] = {};
    GetWindowTextA(state.percentEdit, text, sizeof text);
    PictureList& list = state.pictures;
    list.samplePercent = ReadDialogInteger(text);
    list.SelectCurrentPicture();
    list.ApplySamplePercentToCurrent();
    EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog(dialog, *reinterpret_cast<PictureList*>(lParam));
    const OptionsDialogState* state = DialogStateOf<OptionsDialogState>(dialog);
    if (state == nullptr) return FALSE;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOk(dialog, *state);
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
    case WM_DESTROY:
        DetachDialogState<OptionsDialogState>(dialog);  // released here
        return FALSE;
    default:
        return FALSE;
    }
}

void ShowOptionsDialog(HWND owner, PictureList& pictures) {
    DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_OPTIONS), owner, OptionsDialogProc,
                    reinterpret_cast<LPARAM>(&pictures));
}

}  // namespace tarnwell::ui
