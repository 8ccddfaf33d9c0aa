// Files dropped on the main window while a modal dialog or the splash holds
// it: nothing opens, and the current picture does not change, until the
// dialog has closed; then they open in order. And a picture without memory
// for its pixels: a message, and no tab.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/bitmap_layout.h"
#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_segments.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"

namespace tarnwell::test {
namespace {

constexpr int kHeldLongEnoughMs = 1500;

std::vector<std::string> PicturePaths(const UiSession& ui) {
    std::vector<std::string> paths;
    ui.RunOnUiThread([&] {
        for (const auto& tab : ui::App().pictures.tabs) paths.push_back(tab->picture->path);
    });
    return paths;
}

int CurrentIndex(const UiSession& ui) {
    int current = -1;
    ui.RunOnUiThread([&] { current = ui::App().pictures.current; });
    return current;
}

struct TwoPictures {
    TwoPictures() {
        WriteFile(dir.File("first.bmp"), BuildBitmap({.width = 64, .height = 64, .bitCount = 24, .clrUsed = 0}));
        WriteFile(dir.File("second.bmp"), BuildBitmap({.width = 32, .height = 32}));
        first = WindowsPath(dir.File("first.bmp"));
        second = WindowsPath(dir.File("second.bmp"));
    }
    TempDir dir;
    std::string first, second;
};

// Guards against a drop under the Encode dialog becoming the current picture,
// which the dialog, still naming the first file, then encoded.
TEST(HeldDropsUi, DropUnderTheEncodeDialogWaitsAndTheDialogEncodesItsOwnPicture) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    const TwoPictures files;
    AddPictureOnUiThread(ui, files.first);
    ui.PostCommand(IDM_ENCODE_PICTURE);
    HWND dialog = WaitForWindow("Encode Jpeg Properties");
    ASSERT_NE(dialog, nullptr);

    DropFiles(ui.mainWindow(), {WideName(files.second)});
    EXPECT_FALSE(WaitUntil([&] { return PicturePaths(ui).size() != 1; }, kHeldLongEnoughMs)) << "opened under the dialog";
    EXPECT_EQ(CurrentIndex(ui), 0);

    const std::string out = files.dir.File("first.jpg");
    PressButton(dialog, 3);  // Encode
    HWND save = WaitForWindow("Save As");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(AnswerFileDialog(save, WindowsPath(out)));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(out) && !WindowText(GetDlgItem(dialog, IDC_MESSAGE_AREA)).empty(); }));
    const JpegLayout written = ReadJpegLayout(ReadFile(out));
    EXPECT_EQ(written.width, 64) << "the dialog's own picture, not the dropped one";
    EXPECT_EQ(written.components.size(), 3u);

    PressButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitUntil([&] { return PicturePaths(ui).size() == 2; })) << "the held drop opens after the dialog";
    EXPECT_EQ(PicturePaths(ui), (std::vector<std::string>{files.first, files.second}));
    EXPECT_EQ(CurrentIndex(ui), 1);
}

// Guards against a drop during the splash opening a picture under it.
TEST(HeldDropsUi, DropDuringTheSplashOpensWhenItEnds) {
    UiSession ui({.showSplash = true});
    ASSERT_TRUE(ui.started());
    HWND splash = WaitForWindowOfClass("#32770");
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ui::App().splashDialog == splash; }));
    const TwoPictures files;
    DropFiles(ui.mainWindow(), {WideName(files.first), WideName(files.second)});
    EXPECT_FALSE(WaitUntil([&] { return !PicturePaths(ui).empty(); }, 1000)) << "opened under the splash";
    PostMessageA(splash, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForWindowGone(splash));
    ASSERT_TRUE(WaitUntil([&] { return PicturePaths(ui).size() == 2; }));
    EXPECT_EQ(PicturePaths(ui), (std::vector<std::string>{files.first, files.second}));
}

// Takes the process's free address space in blocks of 64 MB while it lives,
// so that no allocation larger than that can succeed; smaller ones still can.
class AddressSpaceTaken {
public:
    AddressSpaceTaken() {
        for (;;) {
            void* block = VirtualAlloc(nullptr, kBlock, MEM_RESERVE, PAGE_NOACCESS);
            if (block == nullptr) break;
            blocks_.push_back(block);
        }
    }
    ~AddressSpaceTaken() {
        for (void* block : blocks_) VirtualFree(block, 0, MEM_RELEASE);
    }
    AddressSpaceTaken(const AddressSpaceTaken&) = delete;
    AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

private:
    static constexpr SIZE_T kBlock = SIZE_T{64} << 20;
    std::vector<void*> blocks_;
};

// Guards against an empty tab, without a word, for a picture whose pixels
// found no memory (here an 8192 x 8192 colour picture, 192 MB, while no free
// block is larger than 64 MB).
TEST(HeldDropsUi, NoMemoryForThePixelsSaysSoAndOpensNoTab) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    const std::string big = dir.File("big.bmp");
    WriteFile(big, BuildBitmap({.width = 8192, .height = 8192, .bitCount = 24, .clrUsed = 0, .pixel = [](size_t) {
                                    return uint8_t{0};
                                }}));
    HWND box = nullptr;
    std::string text;
    {
        const AddressSpaceTaken taken;
        DropFiles(ui.mainWindow(), {WideName(WindowsPath(big))});
        ASSERT_TRUE(WaitUntil([&] { return (box = ActiveDialog()) != nullptr && ClassName(box) == "#32770"; }))
            << "no message";
        text = MessageBoxText(box);
        EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETITEMCOUNT, 0, 0), 0);
    }
    EXPECT_NE(text.find("not enough memory"), std::string::npos) << text;
    PressButton(box, IDOK);
    ASSERT_TRUE(WaitForWindowGone(box));
    EXPECT_TRUE(PicturePaths(ui).empty());
    EXPECT_TRUE(MenuItem(ui.mainWindow(), IDM_ENCODE_PICTURE).grayed);
}

}  // namespace
}  // namespace tarnwell::test
