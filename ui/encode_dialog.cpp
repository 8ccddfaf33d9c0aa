// The Encode dialog: by quality with the trackbar, or by a target size in
// KBytes: through the rate curve's spline (8-bit pictures), or, with "Never
// larger than this size" checked, at the highest quality whose whole file
// fits (8- and 24-bit pictures). A three-part status bar shows the file, the
// bytes written and the quality used, and the message area a short verdict.
// Before anything is written, a line between the two groups predicts the
// file's size (and, by size, its quality; with "Never larger" it names the
// quality Encode writes, found by the same search), and Preview shows the
// file an encode would write.
#include "ui/encode_dialog.h"

#include <commctrl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/curve_worker.h"
#include "picture/image_information.h"
#include "ratecontrol/encode_plan.h"
#include "resources/resource.h"
#include "ui/app.h"  // the instance the dialog and its controls belong to
#include "ui/dialog_state.h"
#include "ui/place_dialog.h"
#include "ui/preview_window.h"
#include "workspace/encode_prediction.h"
#include "workspace/encode_report.h"
#include "workspace/encode_to_file.h"

namespace tarnwell::ui {

namespace {

constexpr int kQualityMin = 0;
constexpr int kQualityMax = 100;
constexpr int kQualityStart = 65;
constexpr int kQualityTickStep = 10;
constexpr int kSizeMin = 0;
constexpr int kSizeMax = 200;
constexpr int kSizeStart = 25;

// Posted by the colour prediction's thread when its measurement has ended.
constexpr UINT kPredictionMeasured = WM_APP + 2;

// What one opening of the dialog holds: the list and picture it was opened
// for (from DialogBoxParam's lParam) and its controls; made on WM_INITDIALOG,
// kept in the dialog's GWLP_USERDATA and released when the dialog is destroyed.
struct EncodeDialogState {
    explicit EncodeDialogState(const EncodeDialogInput& input) : pictures(input.pictures), picture(input.picture) {}
    PictureList& pictures;
    Picture& picture;
    HWND encodeStatusBar = nullptr;
    HWND trackbar = nullptr;
    HWND sizeEdit = nullptr;  // edit 1008; its up-down control has the same id
    // File sizes at qualities 0..100 as predicted: from the rate curve of an
    // 8-bit picture, measured on `measuring` for a colour one, and never below
    // the smallest file the picture's blocks make; empty until there is a
    // prediction.
    PredictedSizes predicted;
    std::vector<double> measured;  // written by `measuring`'s job, read after it has ended
    // The last "Never larger" line's search: its target and what it found.
    std::optional<int> exactFitKBytes;
    EncodePlan exactFit;
    // Last, so that it goes first: the job never outlives what it writes.
    CurveWorker measuring;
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
EncodeOutcome EncodeWithinSizeAction(HWND dialog, const EncodeDialogState& state) {
    const int kbytes = ReadDialogInteger(WindowText(state.sizeEdit));
    int quality = -1;
    int32_t bytes = -1;
    std::string failure;
    const EncodeOutcome outcome = state.pictures.EncodeCurrentPictureWithinSize(kbytes, quality, bytes, &failure);
    switch (outcome) {
    case EncodeOutcome::kCancelled:
        break;
    case EncodeOutcome::kNoneFits:
        SetMessageArea(dialog, NoQualityFitsText(kbytes));
        break;
    case EncodeOutcome::kFailed:
        SetMessageArea(dialog, EncodeFailureText(state.picture.infoHeader.biBitCount, failure));
        break;
    case EncodeOutcome::kEncoded:
        ShowEncodeResult(dialog, state, quality, bytes, WithinSizeVerdict(quality));
        break;
    }
    return outcome;
}

bool ByQuality(HWND dialog) { return IsDlgButtonChecked(dialog, IDC_BY_QUALITY) == BST_CHECKED; }

// Says, before any file is asked for, why the picture cannot be encoded at
// all (nothing loaded, or a bit count the coder does not take); true when it
// can be.
bool SayWhyNotCodable(HWND dialog, const Picture& picture) {
    if (!picture.HasPixels()) {
        SetMessageArea(dialog, kPictureNotLoadedText);
        return false;
    }
    if (!MethodsFor(picture.infoHeader.biBitCount, false).codable) {
        SetMessageArea(dialog, EncodeFailureText(picture.infoHeader.biBitCount));
        return false;
    }
    return true;
}

// The Encode action of the OK and Encode buttons: asks for the output file
// and encodes the current picture by quality or by size.
// Returns how it turned out; the message area already says it.
EncodeOutcome EncodeAction(HWND dialog, const EncodeDialogState& state) {
    PictureList& list = state.pictures;
    const Picture& picture = state.picture;
    if (!SayWhyNotCodable(dialog, picture)) return EncodeOutcome::kFailed;
    const bool byQuality = ByQuality(dialog);
    if (!byQuality && list.neverLargerThanSize) return EncodeWithinSizeAction(dialog, state);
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
    const EncodeOutcome outcome = ClassifyEncode(qualityIn, sizeIn, quality, size);
    switch (outcome) {
    case EncodeOutcome::kCancelled:
    case EncodeOutcome::kNoneFits:  // only a request that must fit its size ends so
        break;  // nothing was written; the display stays as it was
    case EncodeOutcome::kFailed:
        SetMessageArea(dialog, EncodeFailureText(picture.infoHeader.biBitCount, failure));
        break;
    case EncodeOutcome::kEncoded:
        ShowEncodeResult(dialog, state, quality, size, EncodeVerdict(quality, byQuality));
        break;
    }
    return outcome;
}

// The request on screen: by quality, by size, or by a size the file must
// not exceed. False when by quality and the quality edit holds no number.
bool AskOnScreen(HWND dialog, const EncodeDialogState& state, EncodeAsk* ask) {
    if (ByQuality(dialog)) {
        BOOL read = FALSE;
        ask->by = EncodeBy::kQuality;
        ask->quality = static_cast<int>(GetDlgItemInt(dialog, IDC_QUALITY_EDIT, &read, TRUE));
        return read != FALSE;
    }
    ask->by = state.pictures.neverLargerThanSize ? EncodeBy::kMaxSize : EncodeBy::kSize;
    ask->kbytes = ReadDialogInteger(WindowText(state.sizeEdit));
    return true;
}

// The plan the line tells. "Never larger" runs Encode's own search in memory
// (once for each target), so that the line names the quality Encode writes;
// the others predict from the rate curve.
EncodePlan PlanOnScreen(EncodeDialogState& state, const EncodeAsk& ask) {
    if (ask.by != EncodeBy::kMaxSize) return PlanEncode(state.picture, ask, state.predicted);
    if (state.exactFitKBytes != ask.kbytes) {
        state.exactFit = ExactFitPlan(state.picture, ask.kbytes);
        state.exactFitKBytes = ask.kbytes;
    }
    return state.exactFit;
}

// The prediction line for the request on screen: the size at the quality by
// quality; by size the quality the request would use and its size. Empty
// while there is no prediction.
void ShowPrediction(HWND dialog, EncodeDialogState& state) {
    std::string text;
    EncodeAsk ask;
    if (AskOnScreen(dialog, state, &ask)) text = PredictionText(ask, PlanOnScreen(state, ask));
    SetDlgItemTextA(dialog, IDC_PREDICTION, text.c_str());
}

// The prediction as the dialog opens: an 8-bit picture's from its rate curve
// (complete, as its worker has ended); a colour picture's is measured from its
// sample on a thread, and the line stays empty until it arrives.
void StartPrediction(HWND dialog, EncodeDialogState& state) {
    Picture& picture = state.picture;
    if (!picture.HasPixels() || !MethodsFor(picture.infoHeader.biBitCount, false).codable) return;
    if (picture.infoHeader.biBitCount == 8) {
        state.predicted = AtLeastSmallestFile(PredictFileSizes(picture), picture);
        return;
    }
    if (picture.sampleCount <= 0) return;
    EncodeDialogState* target = &state;
    state.measuring.Start([dialog, target](const std::atomic<bool>& stop) {
        target->measured = PredictFileSizes(target->picture, &stop);
        ReleaseCoder();  // the thread ends here
        if (!stop.load()) PostMessageA(dialog, kPredictionMeasured, 0, 0);
    });
}

void OnPredictionMeasured(HWND dialog, EncodeDialogState& state) {
    state.measuring.Wait();  // ended already: its result is ours now
    state.predicted = AtLeastSmallestFile(std::move(state.measured), state.picture);
    ShowPrediction(dialog, state);
}

// Preview: the file an encode would write now, coded in memory and shown in
// a window of its own; nothing is written. What keeps a file from being
// written is said in the message area, as Encode says it.
void PreviewAction(HWND dialog, EncodeDialogState& state) {
    if (!SayWhyNotCodable(dialog, state.picture)) return;
    EncodeAsk ask;
    AskOnScreen(dialog, state, &ask);
    // A quality the coder does not take is read as a request by size of nothing, as Encode reads it.
    if (ask.by == EncodeBy::kQuality && (ask.quality < 0 || ask.quality > 100)) {
        ask.by = EncodeBy::kSize;
        ask.kbytes = 0;
    }
    CodedEncode coded = CodeWindowEncode(state.picture, ask);
    if (coded.status == EncodeStatus::kNoneFits) {
        SetMessageArea(dialog, NoQualityFitsText(ask.kbytes));
        return;
    }
    if (coded.status != EncodeStatus::kOk) {
        SetMessageArea(dialog, EncodeFailureText(state.picture.infoHeader.biBitCount));
        return;
    }
    if (!ShowPreviewWindow(dialog, state.picture, coded.quality, coded.TakeFile())) {
        SetMessageArea(dialog, kPreviewFailedText);
    }
}

// The size edit's up-down control: aligned right (the edit is narrowed to make
// room), range 0..200 at 25, writing each position into the edit.
void CreateSizeUpDown(HWND dialog, HWND sizeEdit) {
    CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 0, 0, dialog,
                        IDC_SIZE_EDIT, App().instance, sizeEdit, kSizeMax, kSizeMin, kSizeStart);
}

bool IsEightBit(const Picture& picture) { return picture.infoHeader.biBitCount == 8; }

// By size is offered for an 8-bit picture always, and for a colour picture
// only with "Never larger than this size" checked; a picture the coder cannot
// take is offered nothing by size, box included. Where by size is not
// offered, its radio button, the size edit and "KBytes" are disabled and the
// dialog is by quality; the group is grayed only when nothing in it is
// available (the box of a colour picture is).
void ShowSizeAvailability(HWND dialog, const EncodeDialogState& state) {
    const EncodeMethods methods = MethodsFor(state.picture.infoHeader.biBitCount, state.pictures.neverLargerThanSize);
    const bool bySize = IsDlgButtonChecked(dialog, IDC_BY_SIZE) == BST_CHECKED;
    if (!methods.bySize && bySize) {
        CheckDlgButton(dialog, IDC_BY_SIZE, BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_BY_QUALITY, BST_CHECKED);
        EnableWindow(state.trackbar, TRUE);
    }
    const bool sizeEditOn = methods.bySize && bySize;
    EnableControl(dialog, IDC_SIZE_GROUP, methods.bySize || methods.exactFit);
    EnableControl(dialog, IDC_BY_SIZE, methods.bySize);
    EnableControl(dialog, IDC_NEVER_LARGER, methods.exactFit);
    EnableWindow(state.sizeEdit, sizeEditOn ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_KBYTES_LABEL), sizeEditOn ? TRUE : FALSE);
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
    StartPrediction(dialog, *state);
    ShowPrediction(dialog, *state);
    return TRUE;
}

BOOL OnCommand(HWND dialog, EncodeDialogState& state, int id, int code) {
    switch (id) {
    case IDOK: {
        // The encode comes first: when it fails the dialog stays open with
        // the message the Encode button gives, instead of closing on it.
        const EncodeOutcome outcome = EncodeAction(dialog, state);
        if (outcome != EncodeOutcome::kFailed && outcome != EncodeOutcome::kNoneFits) EndDialog(dialog, IDOK);
        return TRUE;
    }
    case IDC_ENCODE_BUTTON:
        EncodeAction(dialog, state);
        return TRUE;
    case IDC_PREVIEW_BUTTON:
        PreviewAction(dialog, state);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDOK);
        return TRUE;
    case IDC_BY_QUALITY:
        EnableWindow(state.sizeEdit, FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_KBYTES_LABEL), FALSE);
        EnableWindow(state.trackbar, TRUE);
        ShowPrediction(dialog, state);
        return FALSE;
    case IDC_BY_SIZE:
        EnableWindow(state.trackbar, FALSE);
        EnableWindow(state.sizeEdit, TRUE);
        EnableWindow(GetDlgItem(dialog, IDC_KBYTES_LABEL), TRUE);
        ShowPrediction(dialog, state);
        return FALSE;
    case IDC_NEVER_LARGER:
        state.pictures.neverLargerThanSize = IsDlgButtonChecked(dialog, IDC_NEVER_LARGER) == BST_CHECKED;
        ShowSizeAvailability(dialog, state);
        ShowPrediction(dialog, state);
        return FALSE;
    case IDC_QUALITY_EDIT:
    case IDC_SIZE_EDIT:
        // The trackbar and the up-down control write into these edits.
        if (code == EN_CHANGE) ShowPrediction(dialog, state);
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
        return OnCommand(dialog, *state, LOWORD(wParam), HIWORD(wParam));
    case kPredictionMeasured:
        OnPredictionMeasured(dialog, *state);
        return TRUE;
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

void ShowEncodeDialog(HWND owner, PictureList& pictures, Picture& picture) {
    const EncodeDialogInput input{pictures, picture};
    DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_ENCODE), owner, EncodeDialogProc,
                    reinterpret_cast<LPARAM>(&input));
}

}  // namespace tarnwell::ui
