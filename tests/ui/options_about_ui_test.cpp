// The Options and About dialogs driven through the real main window: the
// sample percentage with its up-down control, applied to the current picture
// on OK; the About dialog's contents and the ways of closing both.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "picture/picture.h"
#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"

namespace tarnwell::test {
namespace {

// Drives two dialogs from outside, as a user would: a menu command is posted, the dialog is found
// by its caption, its controls are worked with mouse input and messages, and it is closed by a
// button or another way out. What the dialog did is then read from the program's own state, on its
// UI thread. GoogleTest builds a new fixture for each test, so each test has its own session, and
// percentages changed in one do not carry into the next. The captions below must match the window
// titles exactly enough for the wait to find them.
constexpr char kOptionsCaption[] = "Tarnwell Options";
constexpr char kAboutCaption[] = "About Tarnwell";

std::string Corpus(const std::string& name) { return WindowsPath(CorpusFile(name)); }

// Reads the stored setting, not the dialog's text, so it tells whether a value was really applied.
// The lambda writes a local by reference, so the call must have finished before the return.
int SamplePercent(const UiSession& session) {
    int percent = 0;
    session.RunOnUiThread([&] { percent = ui::App().pictures.samplePercent; });
    return percent;
}

// Where the current picture's sampled rectangles lie, in sample order.
std::vector<std::pair<int, int>> CurrentSample(const UiSession& session) {
    std::vector<std::pair<int, int>> places;
    session.RunOnUiThread([&] {
        Picture* picture = ui::App().pictures.CurrentPicture();
        // With no current picture the result is an empty list, which a caller can't tell from a
        // picture with no samples.
        if (picture == nullptr) return;
        // The samples are read only once the picture's worker has finished, so two calls can be
        // compared without a race.
        picture->WaitForWorker();
        for (const RectSample& sample : picture->samples) places.emplace_back(sample.column, sample.row);
    });
    return places;
}

// Holds the session and the control handles of the dialog opened last. The handles go stale when
// that dialog closes, so a test calls Open again before it uses Shown or ClickArrow.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started()); }

    // Returns null when the dialog does not appear, and then leaves the handles as they were;
    // callers assert on the result before touching the controls.
    HWND Open() {
        session.PostCommand(IDM_OPTIONS);
        HWND dialog = WaitForWindow(kOptionsCaption);
        if (dialog != nullptr) {
            edit_ = ChildOfClass(dialog, IDC_PERCENT_EDIT, "Edit");
            // Both lookups pass the same id, so the window class is what tells the up-down control
            // from its edit.
            upDown_ = ChildOfClass(dialog, IDC_PERCENT_EDIT, UPDOWN_CLASSA);
        }
        return dialog;
    }
    // Takes the text from the edit, so a check on it also covers the up-down control passing its
    // position on to the edit.
    std::string Shown() const { return WindowText(edit_); }
    // A click on the up (or down) arrow of the up-down control, as a user makes it.
    void ClickArrow(bool up) const {
        RECT client{};
        GetClientRect(upDown_, &client);
        const int x = client.right / 2;
        // The arrows are stacked, so a quarter and three quarters of the height hit the middle of
        // each: at a height of 20, y is 5 for up and 15 for down.
        const int y = up ? client.bottom / 4 : client.bottom * 3 / 4;
        // The pointer reaches the arrow first, so the click is not taken as
        // the move onto the control.
        session.MoveMouse(upDown_, x, y);
        session.SyncInput();
        session.ClickClient(upDown_, x, y);
        session.SyncInput();
    }
    // Waits for the window to go, so that state read afterwards is not read while the dialog is
    // still closing.
    void Close(HWND dialog, int button) {
        PressButton(dialog, button);
        EXPECT_TRUE(WaitForWindowGone(dialog));
    }

    UiSession session;
    HWND edit_ = nullptr;
    HWND upDown_ = nullptr;
};

TEST_F(OptionsDialogTest, FiveUpClicksAndOkMakeThePictureSampleTwentyPercent) {
    AddPictureOnUiThread(session, Corpus("camera_512_g8.bmp"));  // 32 x 32 rectangles
    ASSERT_EQ(CurrentSample(session).size(), static_cast<size_t>(RectangleCount(15, 32)));
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(upDown_, nullptr);
    SaveShotIfAsked(session, dialog, "options_open.bmp");
    EXPECT_EQ(Shown(), "15");
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(upDown_, UDM_GETBUDDY, 0, 0)), edit_);
    int lower = 0, upper = 0;
    // The control writes the limits through these two pointers, which works because the window
    // belongs to this same process.
    SendMessageA(upDown_, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 100);
    RECT editRect{}, upDownRect{};
    GetWindowRect(edit_, &editRect);
    GetWindowRect(upDown_, &upDownRect);
    EXPECT_LE(editRect.right, upDownRect.left + 2);  // at the right end of the narrowed edit

    for (int i = 0; i < 5; ++i) ClickArrow(true);
    EXPECT_EQ(Shown(), "20");
    SaveShotIfAsked(session, dialog, "options_twenty.bmp");
    Close(dialog, IDOK);

    EXPECT_EQ(SamplePercent(session), 20);
    // OK alone must have resampled the open picture: no other command is sent between the close
    // and this check.
    EXPECT_EQ(CurrentSample(session).size(), static_cast<size_t>(RectangleCount(20, 32)));
    // A picture opened later samples 20 % too.
    AddPictureOnUiThread(session, Corpus("coins_288_g8.bmp"));  // 18 x 18
    EXPECT_EQ(CurrentSample(session).size(), static_cast<size_t>(RectangleCount(20, 18)));

    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Shown(), "20");
    Close(dialog, IDCANCEL);
}

TEST_F(OptionsDialogTest, ArrowsStopAtOneAndAHundred) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    struct Case {
        int start;
        bool up;
        const char* shown;
    };
    // Three clicks go past each limit: from 99 upwards the values are 100, 100, 100, and from 2
    // downwards 1, 1, 1. A control that wrapped round would end elsewhere.
    const Case cases[] = {{99, true, "100"}, {2, false, "1"}};
    for (const Case& c : cases) {
        SendMessageA(upDown_, UDM_SETPOS32, 0, c.start);
        ClickArrow(c.up);
        ClickArrow(c.up);
        ClickArrow(c.up);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(SendMessageA(upDown_, UDM_GETPOS32, 0, 0), std::atoi(c.shown));
    }
    Close(dialog, IDCANCEL);
    // The control was last at 1, so 15 shows that Cancel dropped it.
    EXPECT_EQ(SamplePercent(session), 15);
}

// Covers OK when there is no current picture to resample: the setting must still change, from 15
// to 14.
TEST_F(OptionsDialogTest, OkWithNoPictureStoresTheValue) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ClickArrow(false);
    ASSERT_EQ(Shown(), "14");
    Close(dialog, IDOK);
    EXPECT_EQ(SamplePercent(session), 14);
    bool empty = false;
    session.RunOnUiThread([&] { empty = ui::App().pictures.empty(); });
    EXPECT_TRUE(empty);
}

TEST_F(OptionsDialogTest, OkWithTheSameValueKeepsTheSample) {
    AddPictureOnUiThread(session, Corpus("coins_288_g8.bmp"));
    const auto before = CurrentSample(session);
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Close(dialog, IDOK);
    EXPECT_EQ(SamplePercent(session), 15);
    EXPECT_EQ(CurrentSample(session), before);  // a new random sample would lie elsewhere
}

TEST_F(OptionsDialogTest, CancelAndTheCloseBoxKeepThePercentage) {
    AddPictureOnUiThread(session, Corpus("coins_288_g8.bmp"));
    const auto before = CurrentSample(session);
    for (const DialogAction& way : LeavingWithoutOk(session)) {
        HWND dialog = Open();
        ASSERT_NE(dialog, nullptr) << way.name;
        ClickArrow(true);
        ClickArrow(true);
        // Two clicks from 15 give 17 on every pass. Had the previous way out kept its value, the
        // next dialog would start at 17 and show 19.
        ASSERT_EQ(Shown(), "17") << way.name;
        way.act(dialog);
        EXPECT_TRUE(WaitForWindowGone(dialog)) << way.name;
        EXPECT_EQ(SamplePercent(session), 15) << way.name;
    }
    EXPECT_EQ(CurrentSample(session), before);
}

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started()); }

    UiSession session;
};

// The static controls of a dialog that show a bitmap, in z-order, with sizes.
std::vector<SIZE> BitmapSizes(HWND dialog) {
    std::vector<SIZE> sizes;
    // Walks direct children only, from the top of the z-order down; the expected sizes in the test
    // rely on this order.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) != "Static") continue;
        auto bitmap = reinterpret_cast<HBITMAP>(SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP info{};
        // GetObject only copies the bitmap's description; the handle still belongs to the dialog's
        // side and is not deleted here.
        if (bitmap != nullptr && GetObjectA(bitmap, sizeof info, &info) != 0) sizes.push_back({info.bmWidth, info.bmHeight});
    }
    return sizes;
}

std::vector<std::string> StaticTexts(HWND dialog) {
    std::vector<std::string> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == "Static" && !WindowText(child).empty()) texts.push_back(WindowText(child));
    }
    return texts;
}

TEST_F(AboutDialogTest, ShowsVersionIconAndThePictures) {
    session.PostCommand(IDM_ABOUT);
    HWND dialog = WaitForWindow(kAboutCaption);
    ASSERT_NE(dialog, nullptr);
    SaveShotIfAsked(session, dialog, "about.bmp");
    const std::vector<std::string> texts = StaticTexts(dialog);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tarnwell Version 1.0.33b"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Licences: LICENSES.txt"), texts.end()) << "where the notices are";
    EXPECT_NE(SendMessageA(GetDlgItem(dialog, 2), STM_GETICON, 0, 0), 0);
    const std::vector<SIZE> sizes = BitmapSizes(dialog);
    // Stops the test on a wrong count, since the loop below indexes three entries.
    ASSERT_EQ(sizes.size(), 3u);
    const SIZE expected[] = {{64, 76}, {64, 87}, {64, 69}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sizes[i].cx, expected[i].cx) << i;
        EXPECT_EQ(sizes[i].cy, expected[i].cy) << i;
    }
    // Guards against the fixed System font: every text takes the message font.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        // Static types are numbers in the low style bits, not separate flags, so they are masked
        // out and compared whole. The value means something only for the Static class, hence the
        // class check beside it.
        const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
        if (WindowText(child).empty() || (ClassName(child) == "Static" && (type == SS_BITMAP || type == SS_ICON))) {
            continue;  // no text to draw
        }
        EXPECT_TRUE(IsSystemMessageFont(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0))))
            << WindowText(child);
    }
    PressButton(dialog, IDOK);
    EXPECT_TRUE(WaitForWindowGone(dialog));
}

TEST_F(AboutDialogTest, ClosesOnOkEscapeAndTheCloseBox) {
    std::vector<DialogAction> ways = LeavingWithoutOk(session);
    // Replaces the first way in the list, which has to be the Cancel button, and keeps the others.
    ways.front() = {"OK", [](HWND dialog) { PressButton(dialog, IDOK); }};  // the About dialog has no Cancel
    for (const DialogAction& way : ways) {
        session.PostCommand(IDM_ABOUT);
        HWND dialog = WaitForWindow(kAboutCaption);
        ASSERT_NE(dialog, nullptr) << way.name;
        way.act(dialog);
        EXPECT_TRUE(WaitForWindowGone(dialog)) << way.name;
        // A modal dialog disables its owner, so the main window must accept input again after each
        // way out.
        EXPECT_TRUE(IsWindowEnabled(session.mainWindow())) << way.name;
    }
}

}  // namespace
}  // namespace tarnwell::test
