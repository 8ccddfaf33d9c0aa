// The Encode dialog: by quality with the trackbar, or by a target size in
// KBytes: through the rate curve's spline (8-bit pictures), or, with "Never
// larger than this size" checked, at the highest quality whose whole file
// fits (8- and 24-bit pictures). A three-part status bar shows the file, the
// bytes written and the quality used, and the message area a short verdict.
#include "ui/encode_dialog.h"

#include <commctrl.h>

#include <memory>
#include <string>

#include "picture/image_information.h"
#include "resources/resource.h"
#include "ui/app.h"  // the instance the dialog and its controls belong to
#include "ui/dialog_state.h"
#include "ui/place_dialog.h"
#include "workspace/encode_report.h"

namespace tarnwell::ui {

namespace {

constexpr int kQualityMin = 0;
constexpr int kQualityMax = 100;
constexpr int kQualityStart = 65;
constexpr int kQualityTickStep = 10;
constexpr int kSizeMin = 0;
constexpr int kSizeMax = 200;
constexpr int kSizeStart = 25;

// What one opening of the dialog holds: the list and picture it was opened
// for (from DialogBoxParam's lParam) and its controls; made on WM_INITDIALOG,
// kept in the dialog's GWLP_USERDATA and released when the dialog is destroyed.
struct EncodeDialogState {
    explicit EncodeDialogState(const EncodeDialogInput& input) : pictures(input.pictures), picture(input.picture) {}
    PictureList& pictures;
    const Picture& picture;
    HWND encodeStatusBar = nullptr;
    HWND trackbar = nullptr;
    HWND sizeEdit = nullptr;  // edit 1008; its up-down control has the same id
};

std::string WindowText(HWND window) {
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

void SetStatusText(HWND statusBar, int part, const std::string& text) {
    SendMessageA(statusBar, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

void SetMessageArea(HWND dialog, const std::string& text) { SetDlgItemTextA(dialog, IDC_MESSAGE_AREA, text.c_str()); }

void ShowQuality(HWND dialog, const EncodeDialogState& state, int quality) {
    SetDlgItemInt(dialog, IDC_QUALITY_EDIT, static_cast<UINT>(quality), TRUE);
    SendMessageA(state.trackbar, TBM_SETPOS, TRUE, quality);
}

void EnableControl(HWND dialog, int id, bool enabled) { EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE); }

// Writes the new part texts, quality and verdict after a successful encode.
void ShowEncodeResult(HWND dialog, const EncodeDialogState& state, int quality, int32_t size,
                      const std::string& verdict) {
    SetStatusText(state.encodeStatusBar, 1, StatusEncodedSizeText(size));
    SetStatusText(state.encodeStatusBar, 2, StatusQualityText(quality));
    ShowQuality(dialog, state, quality);
    SetMessageArea(dialog, verdict);
}

// Encodes at the highest quality whose whole file is at most the target.
void EncodeWithinSizeAction(HWND dialog, const EncodeDialogState& state) {
    const int kbytes = ReadDialogInteger(WindowText(state.sizeEdit));
    int quality = -1;
    int32_t bytes = -1;
    std::string failure;
    switch (state.pictures.EncodeCurrentPictureWithinSize(kbytes, quality, bytes, &failure)) {
    case EncodeOutcome::kCancelled:
        return;
    case EncodeOutcome::kNoneFits:
        SetMessageArea(dialog, NoQualityFitsText(kbytes));
        return;
    case EncodeOutcome::kFailed:
        SetMessageArea(dialog, EncodeFailureText(state.picture.infoHeader.biBitCount, failure));
        return;
    case EncodeOutcome::kEncoded:
        ShowEncodeResult(dialog, state, quality, bytes, WithinSizeVerdict(quality));
        return;
    }
}

// The Encode action of the OK and Encode buttons: asks for the output file
// and encodes the current picture by quality or by size.
void EncodeAction(HWND dialog, const EncodeDialogState& state) {
    PictureList& list = state.pictures;
    const Picture& picture = state.picture;
    if (!picture.HasPixels()) {
        SetMessageArea(dialog, kPictureNotLoadedText);
        return;
    }
    const bool byQuality = IsDlgButtonChecked(dialog, IDC_BY_QUALITY) == BST_CHECKED;
    if (!byQuality && list.neverLargerThanSize) {
        EncodeWithinSizeAction(dialog, state);
        return;
    }
    int quality = -1;
    int size = byQuality ? kSizeNotRequested : -1;
    if (byQuality) {
        BOOL read = FALSE;
        quality = static_cast<int>(GetDlgItemInt(dialog, IDC_QUALITY_EDIT, &read, TRUE));
    } else {
        size = ReadDialogInteger(WindowText(state.sizeEdit));
    }
    const int qualityIn = quality;
    const int sizeIn = size;
    std::string failure;
    list.EncodeCurrentPicture(quality, size, &failure);
    switch (ClassifyEncode(qualityIn, sizeIn, quality, size)) {
    case EncodeOutcome::kCancelled:
    case EncodeOutcome::kNoneFits:  // only a request that must fit its size ends so
        return;  // nothing was written; the display stays as it was
    case EncodeOutcome::kFailed:
        SetMessageArea(dialog, EncodeFailureText(picture.infoHeader.biBitCount, failure));
        return;
    case EncodeOutcome::kEncoded:
        ShowEncodeResult(dialog, state, quality, size, EncodeVerdict(quality, byQuality));
        return;
    }
}

// The size edit's up-down control: aligned right (the edit is narrowed to make
// room), range 0..200 at 25, writing each position into the edit.
void CreateSizeUpDown(HWND dialog, HWND sizeEdit) {
    CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 0, 0, dialog,
                        IDC_SIZE_EDIT, App().instance, sizeEdit, kSizeMax, kSizeMin, kSizeStart);
}

bool IsEightBit(const Picture& picture) { return picture.infoHeader.biBitCount == 8; }

// By size is offered for an 8-bit picture always, and for any other picture
// only with "Never larger than this size" checked. Where it is not offered,
// the "Image Size" group, its radio button and the size edit are disabled and
// the dialog is by quality; the check box itself stays available.
void ShowSizeAvailability(HWND dialog, const EncodeDialogState& state) {
    const bool offered = IsEightBit(state.picture) || state.pictures.neverLargerThanSize;
    const bool bySize = IsDlgButtonChecked(dialog, IDC_BY_SIZE) == BST_CHECKED;
    if (!offered && bySize) {
        CheckDlgButton(dialog, IDC_BY_SIZE, BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_BY_QUALITY, BST_CHECKED);
        EnableWindow(state.trackbar, TRUE);
    }
    EnableControl(dialog, IDC_SIZE_GROUP, offered);
    EnableControl(dialog, IDC_BY_SIZE, offered);
    EnableWindow(state.sizeEdit, offered && bySize ? TRUE : FALSE);
}

void SetUpTrackbar(HWND trackbar) {
    SendMessageA(trackbar, TBM_SETRANGE, FALSE, MAKELPARAM(kQualityMin, kQualityMax));
    SendMessageA(trackbar, TBM_SETPOS, TRUE, kQualityStart);
    SendMessageA(trackbar, TBM_SETTICFREQ, kQualityTickStep, 0);
}

BOOL OnInitDialog(HWND dialog, const EncodeDialogInput& input) {
    EncodeDialogState* state = AttachDialogState(dialog, std::make_unique<EncodeDialogState>(input));
    PlaceDialog(dialog);
    state->encodeStatusBar = CreateEncodeStatusBar(dialog, state->picture);

    const Picture& picture = state->picture;
    const bool eightBit = IsEightBit(picture);
    CheckDlgButton(dialog, eightBit ? IDC_BY_SIZE : IDC_BY_QUALITY, BST_CHECKED);
    CheckDlgButton(dialog, IDC_NEVER_LARGER, state->pictures.neverLargerThanSize ? BST_CHECKED : BST_UNCHECKED);

    state->trackbar = GetDlgItem(dialog, IDC_QUALITY_TRACKBAR);
    SetUpTrackbar(state->trackbar);
    SetDlgItemInt(dialog, IDC_QUALITY_EDIT, kQualityStart, TRUE);

    state->sizeEdit = GetDlgItem(dialog, IDC_SIZE_EDIT);
    CreateSizeUpDown(dialog, state->sizeEdit);

    if (eightBit) EnableWindow(state->trackbar, FALSE);
    ShowSizeAvailability(dialog, *state);
    if (!picture.HasPixels()) SetMessageArea(dialog, kPictureNotLoadedText);
    return TRUE;
}

BOOL OnCommand(HWND dialog, EncodeDialogState& state, int id) {
    switch (id) {
    case IDOK:
        EndDialog(dialog, IDOK);
        EncodeAction(dialog, state);
        return TRUE;
    case IDC_ENCODE_BUTTON:
        EncodeAction(dialog, state);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDOK);
        return TRUE;
    case IDC_BY_QUALITY:
        EnableWindow(state.sizeEdit, FALSE);
        EnableWindow(state.trackbar, TRUE);
        return FALSE;
    case IDC_BY_SIZE:
        EnableWindow(state.trackbar, FALSE);
        EnableWindow(state.sizeEdit, TRUE);
        return FALSE;
    case IDC_NEVER_LARGER:
        state.pictures.neverLargerThanSize = IsDlgButtonChecked(dialog, IDC_NEVER_LARGER) == BST_CHECKED;
        ShowSizeAvailability(dialog, state);
        return FALSE;
    default:
        return FALSE;
    }
}

// Edit 1021 follows the trackbar while it moves (every scroll code but the
// end-of-track one).
BOOL OnHScroll(HWND dialog, const EncodeDialogState& state, int code, HWND from) {
    if (from != state.trackbar || code < TB_LINEUP || code > TB_BOTTOM) return FALSE;
    const auto position = static_cast<int>(SendMessageA(state.trackbar, TBM_GETPOS, 0, 0));
    SetDlgItemInt(dialog, IDC_QUALITY_EDIT, static_cast<UINT>(position), TRUE);
    return TRUE;
}

}  // namespace

HWND CreateEncodeStatusBar(HWND dialog, const Picture& picture) {
    RECT client{};
    GetClientRect(dialog, &client);
    const StatusBarEdges edges = EncodeStatusBarEdges(client.right);
    HWND statusBar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog, nullptr,
                                     App().instance, nullptr);
    if (statusBar == nullptr) return nullptr;
    int parts[3] = {edges.first, edges.second, edges.third};
    SendMessageA(statusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    SetStatusText(statusBar, 0, StatusFileText(picture.path));
    SetStatusText(statusBar, 1, StatusImageSizeText(BitmapFileSize(picture.infoHeader)));
    SetStatusText(statusBar, 2, kStatusQualityUnknown);
    return statusBar;
}

INT_PTR CALLBACK EncodeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog(dialog, *reinterpret_cast<const EncodeDialogInput*>(lParam));
    EncodeDialogState* state = DialogStateOf<EncodeDialogState>(dialog);
    if (state == nullptr) return FALSE;
    switch (message) {
    case WM_COMMAND:
        return OnCommand(dialog, *state, LOWORD(wParam));
    case WM_HSCROLL:
        return OnHScroll(dialog, *state, LOWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_DESTROY:
        DetachDialogState<EncodeDialogState>(dialog);  // released here
        return FALSE;
    default:
        return FALSE;
    }
}

void ShowEncodeDialog(HWND owner, PictureList& pictures, const Picture& picture) {
    const EncodeDialogInput input{pictures, picture};
    DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_ENCODE), owner, EncodeDialogProc,
                    reinterpret_cast<LPARAM>(&input));
}

}  // namespace tarnwell::ui
