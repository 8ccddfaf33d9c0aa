// The Encode dialog driven through the real main window: opening states,
// the trackbar, encodes through the real save dialog, the status bar and the
// message area, and the ways of closing it.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ratecontrol/encode_plan.h"
#include "ratecontrol/jpeg_encoder.h"
#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/full_search.h"
#include "tests/support/jpeg_segments.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"
#include "workspace/encode_report.h"

namespace tarnwell::test {
namespace {

constexpr char kCaption[] = "Encode Jpeg Properties";
constexpr char kSaveCaption[] = "Save As";
constexpr int kShortWaitMs = 1500;

std::string Corpus(const std::string& name) { return WindowsPath(CorpusFile(name)); }

HWND OpenEncodeDialog(const UiSession& session) {
    session.PostCommand(IDM_ENCODE_PICTURE);
    return WaitForWindow(kCaption);
}

HWND StatusBar(HWND dialog) { return FindWindowExA(dialog, nullptr, STATUSCLASSNAMEA, nullptr); }

std::string StatusText(HWND dialog, int part) {
    char text[512] = "";
    SendMessageA(StatusBar(dialog), SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::string> StatusTexts(HWND dialog) {
    return {StatusText(dialog, 0), StatusText(dialog, 1), StatusText(dialog, 2)};
}

HWND SizeEdit(HWND dialog) { return ChildOfClass(dialog, IDC_SIZE_EDIT, "Edit"); }
HWND SizeUpDown(HWND dialog) { return ChildOfClass(dialog, IDC_SIZE_EDIT, UPDOWN_CLASSA); }
HWND Trackbar(HWND dialog) { return GetDlgItem(dialog, IDC_QUALITY_TRACKBAR); }
std::string QualityEdit(HWND dialog) { return WindowText(GetDlgItem(dialog, IDC_QUALITY_EDIT)); }
std::string MessageArea(HWND dialog) { return WindowText(GetDlgItem(dialog, IDC_MESSAGE_AREA)); }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool Checked(HWND dialog, int id) { return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
int TrackbarPosition(HWND dialog) { return static_cast<int>(SendMessageA(Trackbar(dialog), TBM_GETPOS, 0, 0)); }

// Presses Encode (or OK) and answers the save dialog with `path`.
bool EncodeTo(HWND dialog, int button, const std::string& path) {
    PressButton(dialog, button);
    HWND save = WaitForWindow(kSaveCaption);
    if (save == nullptr) return false;
    return AnswerFileDialog(save, path);
}

// Moves the trackbar with keys, as a user does with the keyboard: End, then
// Left `steps` times. Each key makes the trackbar report a scroll code.
void MoveTrackbarFromTop(HWND dialog, int steps) {
    HWND trackbar = Trackbar(dialog);
    SendMessageA(trackbar, WM_KEYDOWN, VK_END, 0);
    for (int i = 0; i < steps; ++i) SendMessageA(trackbar, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(trackbar, WM_KEYUP, VK_LEFT, 0);
}

// Entry `base` of the standard luminance table scaled for a quality factor
// (16 is the first entry, 99 the last), as baseline coders scale it.
int ScaledLuma(int base, int quality) {
    const int q = quality < 1 ? 1 : quality;
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    const int value = (base * scale + 50) / 100;
    return value < 1 ? 1 : (value > 255 ? 255 : value);
}

void ExpectJpegAtQuality(const std::string& path, int side, int components, int quality) {
    const JpegFacts facts = ReadJpegFacts(ReadFile(path));
    EXPECT_TRUE(facts.wellFormed) << path;
    EXPECT_EQ(facts.width, side);
    EXPECT_EQ(facts.height, side);
    EXPECT_EQ(facts.components, components);
    EXPECT_EQ(facts.lumaFirst, ScaledLuma(16, quality));
    EXPECT_EQ(facts.lumaLast, ScaledLuma(99, quality));
}

int64_t FileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

bool FolderEmpty(const TempDir& dir) { return std::filesystem::is_empty(dir.path()); }

// The full-search quality of the current picture for `maxBytes`.
int FullSearchQuality(const UiSession& session, int64_t maxBytes) {
    int best = -1;
    session.RunOnUiThread([&] {
        const Picture& picture = *ui::App().pictures.CurrentPicture();
        best = test::FullSearchQuality(picture.infoHeader, picture.pixels.get(), maxBytes);
    });
    return best;
}

// Replaces the current picture's measured rate curve (after its worker has
// ended) with a chosen one: bit rates of 2, 3, 4, 6, 8, 11, 15, 22, 40 and 80
// KBytes on 512x512 against quality 10..100. Through these points the spline
// gives 82.70783388582... at 25 KBytes, computed apart from this code in exact
// rational arithmetic (Python's fractions), so the window writes quality 82.
constexpr int kChosenCurveKBytes = 25;
constexpr int kChosenCurveQuality = 82;

void SetChosenCurve(const UiSession& session) {
    session.RunOnUiThread([&] {
        Picture& picture = *ui::App().pictures.CurrentPicture();
        picture.WaitForWorker();
        const double kbytes[] = {2, 3, 4, 6, 8, 11, 15, 22, 40, 80};
        picture.curveLength = 10;
        picture.curveBitsPerPixel.reset(new double[10]);
        picture.curveQuality.reset(new double[10]);
        for (int i = 0; i < 10; ++i) {
            picture.curveBitsPerPixel[i] = kbytes[i] / 32.0;  // KBytes * 8192 bits / 262144 pixels
            picture.curveQuality[i] = 10.0 * (i + 1);
        }
    });
}

void SetSizeText(HWND dialog, const std::string& text) { SetWindowTextA(SizeEdit(dialog), text.c_str()); }
void ClearMessageArea(HWND dialog) { SetWindowTextA(GetDlgItem(dialog, IDC_MESSAGE_AREA), ""); }

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT common{};
    return IntersectRect(&common, &a, &b) != FALSE;
}

// The mnemonic letters of the dialog's controls, upper-cased, in child order.
std::string Mnemonics(HWND dialog) {
    std::string letters;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string text = WindowText(child);
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&') continue;
            if (text[i + 1] != '&') letters += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            ++i;
        }
    }
    return letters;
}

// Checks "Never larger than this size" unless it is (it is kept from an
// earlier opening) and chooses By Size, as a user would by clicking.
bool ChooseWithinSize(HWND dialog) {
    if (!Checked(dialog, IDC_NEVER_LARGER)) PressButton(dialog, IDC_NEVER_LARGER);
    if (!WaitUntil([&] { return Checked(dialog, IDC_NEVER_LARGER) && Enabled(dialog, IDC_BY_SIZE); })) return false;
    PressButton(dialog, IDC_BY_SIZE);
    return WaitUntil([&] { return IsWindowEnabled(SizeEdit(dialog)) != FALSE; });
}

// Whether the box is checked as the list keeps it for the run.
bool NeverLargerKept(const UiSession& session) {
    bool kept = false;
    session.RunOnUiThread([&] { kept = ui::App().pictures.neverLargerThanSize; });
    return kept;
}

class EncodeDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started()); }

    UiSession session;
    TempDir dir;
};

TEST_F(EncodeDialogTest, EightBitPictureOpensBySize) {
    const std::string path = Corpus("camera_512_g8.bmp");
    AddPictureOnUiThread(session, path);
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    SaveShotIfAsked(session, dialog, "encode_open_8bit.bmp");

    EXPECT_TRUE(Checked(dialog, IDC_BY_SIZE));
    EXPECT_FALSE(Checked(dialog, IDC_BY_QUALITY));
    EXPECT_FALSE(IsWindowEnabled(Trackbar(dialog)));
    EXPECT_TRUE(IsWindowEnabled(SizeEdit(dialog)));
    EXPECT_TRUE(Enabled(dialog, IDC_SIZE_GROUP));
    EXPECT_EQ(WindowText(SizeEdit(dialog)), "25");
    EXPECT_EQ(QualityEdit(dialog), "65");
    EXPECT_EQ(MessageArea(dialog), "");

    EXPECT_EQ(SendMessageA(Trackbar(dialog), TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageA(Trackbar(dialog), TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(TrackbarPosition(dialog), 65);
    // Automatic ticks every 10 between the ends: 10, 20, ..., 90.
    EXPECT_EQ(SendMessageA(Trackbar(dialog), TBM_GETNUMTICS, 0, 0), 11);

    HWND upDown = SizeUpDown(dialog);
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(upDown, UDM_GETBUDDY, 0, 0)), SizeEdit(dialog));
    int lower = -1, upper = -1;
    SendMessageA(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 200);
    EXPECT_EQ(SendMessageA(upDown, UDM_GETPOS32, 0, 0), 25);
    // Aligned right: the up-down control sits at the right end of the narrowed edit.
    RECT editRect{}, upDownRect{};
    GetWindowRect(SizeEdit(dialog), &editRect);
    GetWindowRect(upDown, &upDownRect);
    EXPECT_LE(editRect.right, upDownRect.left + 2);

    EXPECT_EQ(StatusTexts(dialog), (std::vector<std::string>{"File: " + path, "Size: 262198 Bytes", "Quality: N/A"}));
    RECT client{};
    GetClientRect(dialog, &client);
    const StatusBarEdges edges = EncodeStatusBarEdges(client.right);
    int parts[4] = {};
    ASSERT_EQ(SendMessageA(StatusBar(dialog), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(parts)), 3);
    EXPECT_EQ(parts[0], edges.first);
    EXPECT_EQ(parts[1], edges.second);
    EXPECT_EQ(parts[2], edges.third);
    RECT bar{};
    GetWindowRect(StatusBar(dialog), &bar);
    POINT bottomRight{client.right, client.bottom};
    ClientToScreen(dialog, &bottomRight);
    EXPECT_EQ(bar.bottom, bottomRight.y);
}

TEST_F(EncodeDialogTest, NeverLargerBoxSitsInTheSizeGroupAndIsKeptForTheRun) {
    AddPictureOnUiThread(session, Corpus("coins_288_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    HWND box = GetDlgItem(dialog, IDC_NEVER_LARGER);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowText(box), "&Never larger than this size");
    EXPECT_EQ(GetWindowLongA(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_FALSE(Checked(dialog, IDC_NEVER_LARGER));
    EXPECT_TRUE(Enabled(dialog, IDC_NEVER_LARGER));
    // Inside "Image Size", clear of its other controls.
    const RECT boxRect = ScreenRect(box);
    EXPECT_TRUE(Inside(boxRect, ScreenRect(GetDlgItem(dialog, IDC_SIZE_GROUP))));
    for (HWND other : {GetDlgItem(dialog, IDC_BY_SIZE), SizeEdit(dialog), SizeUpDown(dialog)}) {
        EXPECT_FALSE(Overlap(boxRect, ScreenRect(other))) << WindowText(other);
    }
    EXPECT_FALSE(Overlap(boxRect, ScreenRect(StatusBar(dialog))));
    // Each mnemonic belongs to one control only.
    std::string letters = Mnemonics(dialog);
    EXPECT_EQ(letters.size(), 7u) << letters;
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end()) << letters;

    // Checked, closed and opened again: still checked, as long as the program runs.
    PressButton(dialog, IDC_NEVER_LARGER);
    ASSERT_TRUE(WaitUntil([&] { return NeverLargerKept(session); }));
    PressButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, IDC_NEVER_LARGER));
    PressButton(dialog, IDC_NEVER_LARGER);
    EXPECT_TRUE(WaitUntil([&] { return !NeverLargerKept(session); }));
    EXPECT_FALSE(Checked(dialog, IDC_NEVER_LARGER));
}

// A colour picture has no spline, so by size is offered only with the box.
TEST_F(EncodeDialogTest, ColourPictureOffersBySizeOnlyWithTheBox) {
    AddPictureOnUiThread(session, Corpus("astronaut_512_c24.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    SaveShotIfAsked(session, dialog, "21-colour-unchecked.bmp");
    EXPECT_FALSE(Enabled(dialog, IDC_BY_SIZE));
    EXPECT_TRUE(Enabled(dialog, IDC_NEVER_LARGER));

    PressButton(dialog, IDC_NEVER_LARGER);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(dialog, IDC_BY_SIZE); }));
    EXPECT_TRUE(Enabled(dialog, IDC_SIZE_GROUP));
    EXPECT_TRUE(Checked(dialog, IDC_BY_QUALITY));
    EXPECT_FALSE(IsWindowEnabled(SizeEdit(dialog)));  // by quality until By Size is chosen
    EXPECT_TRUE(IsWindowEnabled(Trackbar(dialog)));

    PressButton(dialog, IDC_BY_SIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(SizeEdit(dialog)) != FALSE; }));
    EXPECT_FALSE(IsWindowEnabled(Trackbar(dialog)));
    SaveShotIfAsked(session, dialog, "21-colour-checked.bmp");

    // Unchecked again: back to by quality, with by size unavailable as before.
    PressButton(dialog, IDC_NEVER_LARGER);
    ASSERT_TRUE(WaitUntil([&] { return !Enabled(dialog, IDC_BY_SIZE); }));
    EXPECT_TRUE(Checked(dialog, IDC_BY_QUALITY));
    EXPECT_FALSE(Checked(dialog, IDC_BY_SIZE));
    // The group holds the box, which stays available: it is not grayed.
    EXPECT_TRUE(Enabled(dialog, IDC_SIZE_GROUP));
    EXPECT_FALSE(IsWindowEnabled(SizeEdit(dialog)));
    EXPECT_FALSE(Enabled(dialog, IDC_KBYTES_LABEL));
    EXPECT_TRUE(IsWindowEnabled(Trackbar(dialog)));
}

TEST_F(EncodeDialogTest, ColourPictureOpensByQualityWithSizeDisabled) {
    const std::string path = Corpus("astronaut_512_c24.bmp");
    AddPictureOnUiThread(session, path);
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, IDC_BY_QUALITY));
    EXPECT_FALSE(Checked(dialog, IDC_BY_SIZE));
    EXPECT_TRUE(IsWindowEnabled(Trackbar(dialog)));
    // Guards against a grayed group around an available box, and a black
    // "KBytes" beside a disabled edit.
    EXPECT_TRUE(Enabled(dialog, IDC_SIZE_GROUP));
    EXPECT_TRUE(Enabled(dialog, IDC_NEVER_LARGER));
    EXPECT_FALSE(Enabled(dialog, IDC_BY_SIZE));
    EXPECT_FALSE(IsWindowEnabled(SizeEdit(dialog)));
    EXPECT_FALSE(Enabled(dialog, IDC_KBYTES_LABEL));
    EXPECT_EQ(QualityEdit(dialog), "65");
    EXPECT_EQ(StatusText(dialog, 1), "Size: 786486 Bytes");
}

TEST_F(EncodeDialogTest, RadioButtonsSwitchTheEnabledControl) {
    AddPictureOnUiThread(session, Corpus("coins_288_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_BY_QUALITY);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Trackbar(dialog)) != FALSE; }));
    EXPECT_FALSE(IsWindowEnabled(SizeEdit(dialog)));
    EXPECT_TRUE(Checked(dialog, IDC_BY_QUALITY));
    EXPECT_FALSE(Checked(dialog, IDC_BY_SIZE));
    PressButton(dialog, IDC_BY_SIZE);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(SizeEdit(dialog)) != FALSE; }));
    EXPECT_FALSE(IsWindowEnabled(Trackbar(dialog)));
    EXPECT_TRUE(Checked(dialog, IDC_BY_SIZE));
}

TEST_F(EncodeDialogTest, QualityEditFollowsTheTrackbar) {
    AddPictureOnUiThread(session, Corpus("astronaut_200_c24.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    SendMessageA(Trackbar(dialog), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(QualityEdit(dialog), "66");
    SendMessageA(Trackbar(dialog), WM_KEYDOWN, VK_PRIOR, 0);  // a page down the scale
    EXPECT_EQ(QualityEdit(dialog), std::to_string(TrackbarPosition(dialog)));
    EXPECT_LT(TrackbarPosition(dialog), 66);
    MoveTrackbarFromTop(dialog, 0);
    EXPECT_EQ(QualityEdit(dialog), "100");
    SendMessageA(Trackbar(dialog), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(QualityEdit(dialog), "0");
}

TEST_F(EncodeDialogTest, EncodeByQualityWritesTheFileAndShowsWhatWasWritten) {
    const std::string picture = Corpus("astronaut_512_c24.bmp");
    AddPictureOnUiThread(session, picture);
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    MoveTrackbarFromTop(dialog, 5);
    ASSERT_EQ(QualityEdit(dialog), "95");
    SaveShotIfAsked(session, dialog, "encode_before.bmp");

    const std::string out = dir.File("astronaut95.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return StatusText(dialog, 2) == "Quality: 95"; }));
    SaveShotIfAsked(session, dialog, "encode_after.bmp");

    const int64_t bytes = FileBytes(out);
    ASSERT_GT(bytes, 0);
    ExpectJpegAtQuality(out, 512, 3, 95);
    EXPECT_EQ(StatusTexts(dialog), (std::vector<std::string>{"File: " + picture,
                                                             StatusEncodedSizeText(static_cast<int32_t>(bytes)),
                                                             "Quality: 95"}));
    EXPECT_EQ(MessageArea(dialog), "Picture Encoded.");
    EXPECT_EQ(QualityEdit(dialog), "95");
    EXPECT_EQ(TrackbarPosition(dialog), 95);
    EXPECT_TRUE(IsWindowVisible(dialog));  // Encode keeps the dialog open
}

// Guards against the save dialog being modal to the main window alone: the
// Encode dialog stayed usable behind it, and once it closed the main window
// was enabled and raised over the still open Encode dialog.
TEST_F(EncodeDialogTest, SaveDialogIsModalToTheEncodeDialog) {
    AddPictureOnUiThread(session, Corpus("astronaut_200_c24.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_ENCODE_BUTTON);
    HWND save = WaitForWindow(kSaveCaption);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(GetWindow(save, GW_OWNER), dialog);
    EXPECT_FALSE(IsWindowEnabled(dialog));
    EXPECT_FALSE(IsWindowEnabled(session.mainWindow()));
    ASSERT_TRUE(AnswerFileDialog(save, dir.File("modal.jpg")));
    ASSERT_TRUE(WaitUntil([&] { return StatusText(dialog, 2) == "Quality: 65"; }));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
    EXPECT_FALSE(IsWindowEnabled(session.mainWindow()));
    // Above the main window in z-order: the main window comes later.
    bool mainBelow = false;
    for (HWND w = GetWindow(dialog, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == session.mainWindow()) mainBelow = true;
    }
    EXPECT_TRUE(mainBelow);
}

TEST_F(EncodeDialogTest, QualityZeroIsEncodedWithTheWarning) {
    AddPictureOnUiThread(session, Corpus("astronaut_200_c24.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    SendMessageA(Trackbar(dialog), WM_KEYDOWN, VK_HOME, 0);
    const std::string out = dir.File("zero.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return !MessageArea(dialog).empty(); }));
    EXPECT_EQ(MessageArea(dialog), "Warning: Picture was encoded with Quality factor 0.");
    EXPECT_EQ(StatusText(dialog, 2), "Quality: 0");
    ExpectJpegAtQuality(out, 200, 3, 0);
}

TEST_F(EncodeDialogTest, EncodeBySizeShowsTheQualityUsed) {
    const std::string picture = Corpus("camera_512_g8.bmp");
    AddPictureOnUiThread(session, picture);
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    const std::string out = dir.File("camera25k.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return StatusText(dialog, 2) != "Quality: N/A"; }));
    SaveShotIfAsked(session, dialog, "encode_by_size_after.bmp");

    const int quality = std::atoi(StatusText(dialog, 2).c_str() + std::string("Quality: ").size());
    EXPECT_EQ(StatusText(dialog, 2), "Quality: " + std::to_string(quality));
    EXPECT_GE(quality, 1);
    EXPECT_LE(quality, 100);
    const int64_t bytes = FileBytes(out);
    ASSERT_GT(bytes, 0);
    ExpectJpegAtQuality(out, 512, 1, quality);
    EXPECT_EQ(StatusText(dialog, 1), StatusEncodedSizeText(static_cast<int32_t>(bytes)));
    EXPECT_EQ(QualityEdit(dialog), std::to_string(quality));
    EXPECT_EQ(TrackbarPosition(dialog), quality);
    EXPECT_EQ(MessageArea(dialog), EncodeVerdict(quality, false));
    // The trackbar keeps its by-size state: disabled, though it shows the quality.
    EXPECT_FALSE(IsWindowEnabled(Trackbar(dialog)));
}

// A target above the picture's own size (typed, beyond the up-down control's
// range) needs a quality of 87 or more, which draws the by-size warning.
TEST_F(EncodeDialogTest, LargeTargetGivesTheHighQualityWarning) {
    AddPictureOnUiThread(session, Corpus("camera_512_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    RECT edit{};
    GetClientRect(SizeEdit(dialog), &edit);
    session.ClickClient(SizeEdit(dialog), edit.right - 2, edit.bottom / 2);
    session.PressKeys({VK_END});
    for (int i = 0; i < 2; ++i) session.PressKeys({VK_BACK});
    for (WORD key : {'3', '0', '0'}) session.PressKeys({key});
    ASSERT_TRUE(session.SyncInput());
    ASSERT_EQ(WindowText(SizeEdit(dialog)), "300");
    const std::string out = dir.File("large.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return !MessageArea(dialog).empty(); }));
    SaveShotIfAsked(session, dialog, "encode_by_size_warning.bmp");
    const int quality = TrackbarPosition(dialog);
    EXPECT_GE(quality, 87);
    EXPECT_EQ(StatusText(dialog, 2), "Quality: " + std::to_string(quality));
    EXPECT_EQ(MessageArea(dialog).rfind("When compressing by \"Image Size\", quality of 87", 0), 0u);
    ExpectJpegAtQuality(out, 512, 1, quality);
}

// Checked, a grey and a colour picture are written at the highest quality
// whose whole file fits, and the spline's high-quality warning is not given.
TEST_F(EncodeDialogTest, NeverLargerWritesTheHighestQualityThatFits) {
    struct Case {
        const char* picture;
        int kbytes;
        int components;
        const char* shot;
    };
    const Case cases[] = {
        {"camera_512_g8.bmp", 100, 1, "21-grey-checked-after.bmp"},
        {"astronaut_512_c24.bmp", 30, 3, "21-colour-checked-after.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        AddPictureOnUiThread(session, Corpus(c.picture));
        const int64_t target = int64_t{c.kbytes} * 1024;
        const int best = FullSearchQuality(session, target);
        ASSERT_GE(best, 0);
        HWND dialog = OpenEncodeDialog(session);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(ChooseWithinSize(dialog));
        SetSizeText(dialog, std::to_string(c.kbytes));
        const std::string out = dir.File(std::string(c.picture) + ".jpg");
        ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
        ASSERT_TRUE(WaitUntil([&] { return !MessageArea(dialog).empty(); }));
        SaveShotIfAsked(session, dialog, c.shot);

        const int64_t bytes = FileBytes(out);
        EXPECT_GT(bytes, 0);
        EXPECT_LE(bytes, target);
        ExpectJpegAtQuality(out, 512, c.components, best);
        EXPECT_EQ(StatusText(dialog, 1), StatusEncodedSizeText(static_cast<int32_t>(bytes)));
        EXPECT_EQ(StatusText(dialog, 2), "Quality: " + std::to_string(best));
        EXPECT_EQ(TrackbarPosition(dialog), best);
        EXPECT_EQ(QualityEdit(dialog), std::to_string(best));
        EXPECT_EQ(MessageArea(dialog), "Picture Encoded.");
        PressButton(dialog, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(dialog));
    }
}

TEST_F(EncodeDialogTest, UnreachableTargetWritesNothingAndSaysSo) {
    for (const char* name : {"camera_512_g8.bmp", "astronaut_200_c24.bmp"}) {
        SCOPED_TRACE(name);
        AddPictureOnUiThread(session, Corpus(name));
        ASSERT_EQ(FullSearchQuality(session, 1024), -1);
        HWND dialog = OpenEncodeDialog(session);
        ASSERT_NE(dialog, nullptr);
        const std::vector<std::string> opening = StatusTexts(dialog);
        ASSERT_TRUE(ChooseWithinSize(dialog));
        SetSizeText(dialog, "1");
        const std::string out = dir.File(std::string(name) + ".jpg");
        ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
        ASSERT_TRUE(WaitUntil([&] { return !MessageArea(dialog).empty(); }));
        EXPECT_EQ(MessageArea(dialog), "No quality from 0 to 100 fits in 1 KBytes; nothing was written.");
        EXPECT_EQ(StatusTexts(dialog), opening);
        EXPECT_EQ(QualityEdit(dialog), "65");
        PressButton(dialog, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(dialog));
    }
    EXPECT_TRUE(FolderEmpty(dir));
}

// Unchecked (also after checking it and unchecking it again), a grey picture
// by size is written at the spline's quality, as without the box.
TEST_F(EncodeDialogTest, UncheckedBoxKeepsTheSplineForGreyPictures) {
    AddPictureOnUiThread(session, Corpus("camera_512_g8.bmp"));
    SetChosenCurve(session);
    const int spline = kChosenCurveQuality;
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    SaveShotIfAsked(session, dialog, "21-grey-unchecked.bmp");
    EXPECT_EQ(WindowText(SizeEdit(dialog)), std::to_string(kChosenCurveKBytes));  // the size the dialog offers
    for (int clicks : {0, 2}) {
        SCOPED_TRACE(clicks);
        for (int i = 0; i < clicks; ++i) PressButton(dialog, IDC_NEVER_LARGER);
        if (clicks > 0) {
            ASSERT_TRUE(session.SyncInput());
            ASSERT_TRUE(WaitUntil([&] { return !Checked(dialog, IDC_NEVER_LARGER) && !NeverLargerKept(session); }));
        }
        EXPECT_TRUE(Checked(dialog, IDC_BY_SIZE));
        const std::string out = dir.File("spline" + std::to_string(clicks) + ".jpg");
        ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
        ASSERT_TRUE(WaitUntil([&] { return FileBytes(out) > 0 && !MessageArea(dialog).empty(); }));
        std::vector<uint8_t> expected;
        session.RunOnUiThread([&] {
            const Picture& picture = *ui::App().pictures.CurrentPicture();
            EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), spline, &expected);
        });
        EXPECT_EQ(ReadFile(out), expected);
        EXPECT_EQ(StatusText(dialog, 2), "Quality: " + std::to_string(spline));
        EXPECT_EQ(MessageArea(dialog), EncodeVerdict(spline, false));
        ClearMessageArea(dialog);
    }
    PressButton(dialog, IDC_NEVER_LARGER);
    ASSERT_TRUE(WaitUntil([&] { return Checked(dialog, IDC_NEVER_LARGER); }));
    SaveShotIfAsked(session, dialog, "21-grey-checked.bmp");
}

TEST_F(EncodeDialogTest, CancellingTheSaveDialogKeepsThePreviousEncode) {
    AddPictureOnUiThread(session, Corpus("astronaut_200_c24.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, dir.File("first.jpg")));
    ASSERT_TRUE(WaitUntil([&] { return StatusText(dialog, 2) == "Quality: 65"; }));
    const std::vector<std::string> shown = StatusTexts(dialog);
    const std::string message = MessageArea(dialog);

    SendMessageA(Trackbar(dialog), WM_KEYDOWN, VK_HOME, 0);
    PressButton(dialog, IDC_ENCODE_BUTTON);
    HWND save = WaitForWindow(kSaveCaption);
    ASSERT_NE(save, nullptr);
    PressButton(save, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(save));
    ASSERT_TRUE(session.SyncInput());
    EXPECT_EQ(StatusTexts(dialog), shown);
    EXPECT_EQ(MessageArea(dialog), message);
    EXPECT_EQ(QualityEdit(dialog), "0");  // the trackbar's own move, not an encode
    EXPECT_EQ(std::vector<std::string>{"first.jpg"}.size(),
              static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                std::filesystem::directory_iterator())));
}

// OK, or Enter with OK the default button, encodes once and closes the dialog.
TEST_F(EncodeDialogTest, OkEncodesOnceAndCloses) {
    AddPictureOnUiThread(session, Corpus("astronaut_200_c24.bmp"));
    const DialogAction ways[] = {
        {"OK", [](HWND dialog) { PressButton(dialog, IDOK); }},
        {"Enter", [&](HWND) { session.PressKeys({VK_RETURN}); }},
    };
    for (const DialogAction& way : ways) {
        HWND dialog = OpenEncodeDialog(session);
        ASSERT_NE(dialog, nullptr) << way.name;
        way.act(dialog);
        HWND save = WaitForWindow(kSaveCaption);
        ASSERT_NE(save, nullptr) << way.name;
        const std::string out = dir.File(std::string(way.name) + ".jpg");
        ASSERT_TRUE(AnswerFileDialog(save, out));
        EXPECT_TRUE(WaitForWindowGone(dialog)) << way.name;
        EXPECT_TRUE(WaitUntil([&] { return FileBytes(out) > 0; })) << way.name;
        ExpectJpegAtQuality(out, 200, 3, 65);
        EXPECT_EQ(WaitForWindow(kSaveCaption, kShortWaitMs), nullptr) << way.name;  // one encode only
        EXPECT_TRUE(IsWindowEnabled(session.mainWindow())) << way.name;
    }
}

// Cancel, Escape and the close box end the dialog without a save dialog.
TEST_F(EncodeDialogTest, ClosingWithoutEncodingWritesNothing) {
    AddPictureOnUiThread(session, Corpus("astronaut_200_c24.bmp"));
    for (const DialogAction& way : LeavingWithoutOk(session)) {
        HWND dialog = OpenEncodeDialog(session);
        ASSERT_NE(dialog, nullptr) << way.name;
        way.act(dialog);
        EXPECT_TRUE(WaitForWindowGone(dialog)) << way.name;
        EXPECT_EQ(WaitForWindow(kSaveCaption, 300), nullptr) << way.name;
    }
    EXPECT_TRUE(FolderEmpty(dir));
}

// Guards against a failed encode being silent (by quality it looked like a
// cancelled save dialog) or shown as "Picture Encoded." with -1 bytes, against
// asking for a file name before saying the picture cannot be coded, and
// against offering by size (with the box) where it can only end in a refusal.
TEST_F(EncodeDialogTest, SixteenBitPictureSaysWhyBeforeAskingForAFile) {
    BitmapRecipe recipe;
    recipe.width = 32;
    recipe.height = 32;
    recipe.bitCount = 16;
    recipe.clrUsed = 0;
    const std::string picture = dir.File("sixteen.bmp");
    WriteFile(picture, BuildBitmap(recipe));
    AddPictureOnUiThread(session, picture);
    session.RunOnUiThread([] { ui::App().pictures.neverLargerThanSize = true; });
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, IDC_BY_QUALITY));
    EXPECT_FALSE(Enabled(dialog, IDC_BY_SIZE));
    EXPECT_FALSE(Enabled(dialog, IDC_NEVER_LARGER));
    EXPECT_FALSE(Enabled(dialog, IDC_SIZE_GROUP));
    EXPECT_FALSE(IsWindowEnabled(SizeEdit(dialog)));
    const std::vector<std::string> opening = StatusTexts(dialog);
    for (int button : {IDC_ENCODE_BUTTON, IDOK, IDC_PREVIEW_BUTTON}) {
        ClearMessageArea(dialog);
        PressButton(dialog, button);
        ASSERT_TRUE(WaitUntil([&] { return !MessageArea(dialog).empty(); })) << button;
        EXPECT_EQ(FindWindowA("#32770", kSaveCaption), nullptr) << button;
        EXPECT_EQ(MessageArea(dialog), EncodeFailureText(16)) << button;
        EXPECT_TRUE(IsWindowVisible(dialog)) << "OK keeps the dialog open on a refusal";
    }
    SaveShotIfAsked(session, dialog, "encode_sixteen_bit.bmp");
    EXPECT_EQ(StatusTexts(dialog), opening);
    EXPECT_FALSE(std::filesystem::exists(dir.File("sixteen.jpg")));
}

// Guards against an encode that fails to write being reported as success.
TEST_F(EncodeDialogTest, UnwritableFileShowsTheError) {
    AddPictureOnUiThread(session, Corpus("camera_360_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    const std::vector<std::string> opening = StatusTexts(dialog);
    const std::string out = dir.File("no-such-folder\\camera.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    // The save dialog itself may refuse a missing folder; answer its complaint.
    HWND answered = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        if (!MessageArea(dialog).empty()) return true;
        HWND box = FindWindowA("#32770", kSaveCaption);
        if (box != nullptr && box != answered && FindWindowExA(box, nullptr, "Static", nullptr) != nullptr &&
            GetDlgItem(box, 0x47c) == nullptr && GetDlgItem(box, 0x480) == nullptr) {
            answered = box;
            PressButton(box, IDOK);
        }
        return false;
    }));
    // The system's reason follows the text, as the writer gave it.
    const std::string said = MessageArea(dialog);
    const std::string text = "Picture not encoded: the file could not be written: ";
    EXPECT_EQ(said.rfind(text, 0), 0u) << said;
    EXPECT_GT(said.size(), text.size() + 1) << said;
    EXPECT_EQ(said.back(), '.') << said;
    EXPECT_EQ(StatusTexts(dialog), opening);
    SaveShotIfAsked(session, dialog, "encode-unwritable");
}

// Guards against encoding a picture whose pixels were never read.
TEST_F(EncodeDialogTest, UnloadedPictureSaysSoAndAsksForNoFile) {
    BitmapRecipe recipe;
    recipe.bitCount = 32;
    recipe.clrUsed = 0;
    const std::string picture = dir.File("thirtytwo.bmp");
    WriteFile(picture, BuildBitmap(recipe));
    AddPictureOnUiThread(session, picture);
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MessageArea(dialog), kPictureNotLoadedText);
    PressButton(dialog, IDC_ENCODE_BUTTON);
    EXPECT_EQ(WaitForWindow(kSaveCaption, kShortWaitMs), nullptr);
    EXPECT_EQ(MessageArea(dialog), kPictureNotLoadedText);
    EXPECT_EQ(StatusText(dialog, 2), "Quality: N/A");
}

}  // namespace
}  // namespace tarnwell::test
