// The picture list through the real main window: File, Open with a typed
// path, tabs, closing, the save dialog, long paths, and a tab whose picture
// could not be loaded.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_segments.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"

namespace tarnwell::test {
namespace {

int CurrentIndex(const UiSession& ui) {
    int current = -1;
    ui.RunOnUiThread([&] { current = ui::App().pictures.current; });
    return current;
}

size_t PictureCount(const UiSession& ui) {
    size_t count = 0;
    ui.RunOnUiThread([&] { count = ui::App().pictures.tabs.size(); });
    return count;
}

// Runs the list's encode request with the real save dialog, answering the
// dialog with `output`; gives back quality and size as the request left them.
void EncodeThroughSaveDialog(UiSession& ui, const std::string& output, int* quality, int* size) {
    std::thread request([&] { ui.RunOnUiThread([&] { ui::App().pictures.EncodeCurrentPicture(*quality, *size); }); });
    HWND save = WaitForWindow("Save As");
    EXPECT_NE(save, nullptr) << "no save dialog";
    if (save != nullptr) {
        char shown[MAX_PATH] = "";
        GetDlgItemTextA(save, 0x47c, shown, sizeof shown);
        if (shown[0] == '\0') GetDlgItemTextA(save, 0x480, shown, sizeof shown);
        EXPECT_NE(std::string(shown).find(".jpg"), std::string::npos) << "default name: " << shown;
        EXPECT_TRUE(AnswerFileDialog(save, output));
    }
    request.join();
}

std::string WriteBitmap(const TempDir& dir, const std::string& name, BitmapRecipe recipe) {
    const std::string path = dir.File(name);
    WriteFile(path, BuildBitmap(recipe));
    return path;
}

TEST(PictureListUi, OpenTwoSwitchCloseAndEncode) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    const std::string first = WriteBitmap(dir, "first.bmp", {.width = 64, .height = 64, .bitCount = 24, .clrUsed = 0});
    const std::string second = WriteBitmap(dir, "second.bmp", {.width = 48, .height = 48});
    OpenThroughFileDialog(ui, first);
    OpenThroughFileDialog(ui, second);
    EXPECT_EQ(TabTexts(ui.tabControl()), (std::vector<std::string>{"first.bmp", "second.bmp"}));
    EXPECT_EQ(CurrentIndex(ui), 1);
    EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(MenuItem(ui.mainWindow(), IDM_SWAP_RGB).grayed);  // the 8-bit picture is current

    // A click on the first tab makes it current through the tab change.
    RECT tab{};
    SendMessageA(ui.tabControl(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    ui.ClickClient(ui.tabControl(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_TRUE(WaitUntil([&] { return CurrentIndex(ui) == 0; }));
    EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(MenuItem(ui.mainWindow(), IDM_SWAP_RGB).grayed);

    ui.PostCommand(IDM_CLOSE);
    EXPECT_TRUE(WaitUntil([&] { return PictureCount(ui) == 1; }));
    EXPECT_EQ(TabTexts(ui.tabControl()), (std::vector<std::string>{"second.bmp"}));
    EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(MenuItem(ui.mainWindow(), IDM_SWAP_RGB).grayed);

    const std::string output = dir.File("second out.jpg");
    int quality = 60, size = 0;
    EncodeThroughSaveDialog(ui, output, &quality, &size);
    const JpegFacts facts = ReadJpegFacts(ReadFile(output));
    EXPECT_TRUE(facts.wellFormed);
    EXPECT_EQ(facts.width, 48);
    EXPECT_EQ(facts.height, 48);
    EXPECT_EQ(quality, 60);
    EXPECT_EQ(size, static_cast<int>(ReadFile(output).size()));

    ui.PostCommand(IDM_CLOSE);
    EXPECT_TRUE(WaitUntil([&] { return PictureCount(ui) == 0; }));
    ExpectPictureCommandsGrayed(ui.mainWindow());
}

// A left click in the middle of tab `index`, waited for until it is handled.
void ClickTab(UiSession& ui, int index) {
    RECT tab{};
    SendMessageA(ui.tabControl(), TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tab));
    ui.ClickClient(ui.tabControl(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    ASSERT_TRUE(ui.SyncInput());
}

// Guards against tab clicks being ignored for good once a tab that was
// clicked has lost the selection to a newly opened picture (Wine's tab
// control kept that tab's pressed state and took later clicks for a deselect).
TEST(PictureListUi, EveryTabAnswersClicksInAnyOrder) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    // Real photographs, to tell the pictures apart on a screenshot: 24, 8 and 24 bits.
    const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp"), c = dir.File("c.bmp");
    WriteFile(a, ReadFile(CorpusFile("coffee_400_c24.bmp")));
    WriteFile(b, ReadFile(CorpusFile("coins_288_g8.bmp")));
    WriteFile(c, ReadFile(CorpusFile("astronaut_200_c24.bmp")));
    OpenThroughFileDialog(ui, a);
    OpenThroughFileDialog(ui, b);
    ClickTab(ui, 0);
    EXPECT_TRUE(WaitUntil([&] { return CurrentIndex(ui) == 0; }));
    OpenThroughFileDialog(ui, c);
    ASSERT_EQ(TabTexts(ui.tabControl()), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
    ASSERT_EQ(CurrentIndex(ui), 2);

    // Clicks, then the arrow keys of the focused tab strip, then clicks again:
    // each selection change reaches the list and the menu.
    struct Step {
        const char* how;
        std::function<void()> act;
        int expected;
    };
    const Step steps[] = {
        {"click A", [&] { ClickTab(ui, 0); }, 0},
        {"click C", [&] { ClickTab(ui, 2); }, 2},
        {"click B", [&] { ClickTab(ui, 1); }, 1},
        {"click A again", [&] { ClickTab(ui, 0); }, 0},
        {"Right arrow", [&] { ui.PressKeys({VK_RIGHT}); ASSERT_TRUE(ui.SyncInput()); }, 1},
        {"click C after a key", [&] { ClickTab(ui, 2); }, 2},
        {"Left arrow", [&] { ui.PressKeys({VK_LEFT}); ASSERT_TRUE(ui.SyncInput()); }, 1},
        {"click A after a key", [&] { ClickTab(ui, 0); }, 0},
    };
    const bool eightBit[] = {false, true, false};
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(WaitUntil([&] { return CurrentIndex(ui) == step.expected; })) << step.how;
        EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETCURSEL, 0, 0), step.expected) << step.how;
        EXPECT_EQ(MenuItem(ui.mainWindow(), IDM_SWAP_RGB).grayed, eightBit[step.expected]) << step.how;
        if (&step == &steps[2]) SaveShotIfAsked(ui, nullptr, "tabs-clicked-a-c-b.bmp");
    }
}

// Guards against paths longer than the dialogs' buffers being dropped.
TEST(PictureListUi, PathOfTwoHundredCharactersOpensAndSaves) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    std::string folder = dir.path();
    const std::string name = "\\long.bmp";
    while (folder.size() + name.size() < 200) {
        const size_t room = 200 - name.size() - folder.size() - 1;
        folder.push_back('\\');
        folder.append(std::min<size_t>(room, 40), 'd');
    }
    std::filesystem::create_directories(folder);
    const std::string path = folder + name;
    ASSERT_EQ(path.size(), 200u);
    WriteFile(path, BuildBitmap({.width = 32, .height = 32, .bitCount = 24, .clrUsed = 0}));
    OpenThroughFileDialog(ui, path);
    ASSERT_EQ(PictureCount(ui), 1u);
    std::string opened;
    ui.RunOnUiThread([&] { opened = ui::App().pictures.CurrentPicture()->path; });
    EXPECT_EQ(opened, path);

    const std::string output = folder + "\\long.jpg";
    int quality = 80, size = 0;
    EncodeThroughSaveDialog(ui, output, &quality, &size);
    EXPECT_EQ(ReadJpegFacts(ReadFile(output)).width, 32);
}

// Guards against a dialog that cannot hold the name doing nothing silently.
TEST(PictureListUi, NameTooLongForTheDialogIsReported) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    ui.PostCommand(IDM_OPEN);
    HWND open = WaitForWindow("Open");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(AnswerFileDialog(open, "C:\\" + std::string(258, 'x') + ".bmp"));
    HWND box = nullptr;
    WaitUntil([&] {
        box = ActiveDialog();
        return box != nullptr && box != open && ClassName(box) == "#32770" && WindowText(box) == "Tarnwell";
    });
    if (box == nullptr || box == open) SaveShotIfAsked(ui, nullptr, "long-name.bmp");
    ASSERT_TRUE(box != nullptr && box != open) << "no message about the long name";
    EXPECT_NE(MessageBoxText(box).find("too long"), std::string::npos) << MessageBoxText(box);
    PressButton(box, IDOK);
    EXPECT_TRUE(WaitForWindowGone(box));
    if (IsWindowVisible(open)) PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitForWindowGone(open));
    EXPECT_EQ(PictureCount(ui), 0u);
}

// Guards against crashes from commands on a tab whose picture has no pixels.
TEST(PictureListUi, EveryCommandOnAnUnloadedPictureLeavesTheProgramRunning) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    const std::string deep = WriteBitmap(dir, "deep.bmp", {.width = 32, .height = 32, .bitCount = 32, .clrUsed = 0});
    OpenThroughFileDialog(ui, deep);
    ASSERT_EQ(PictureCount(ui), 1u);
    EXPECT_EQ(TabTexts(ui.tabControl()), (std::vector<std::string>{"deep.bmp"}));

    // Whatever a command opens (a message, the Encode dialog) is answered.
    auto answerAnything = [] {
        for (int i = 0; i < 5; ++i) {
            HWND dialog = ActiveDialog();
            if (dialog == nullptr) {
                Sleep(100);
                continue;
            }
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            WaitForWindowGone(dialog, 3000);
        }
    };
    const std::vector<std::vector<WORD>> keys = {
        {VK_CONTROL, 'E'}, {VK_CONTROL, 'R'}, {VK_CONTROL, 'R'}, {VK_CONTROL, 'D'}, {VK_CONTROL, 'G'}};
    for (const auto& chord : keys) {
        ui.PressKeys(chord);
        ASSERT_TRUE(ui.SyncInput());
        answerAnything();
    }
    for (int command : {IDM_ENCODE_PICTURE, IDM_DISPLAY_RECTANGLES, IDM_IMAGE_INFORMATION, IDM_SWAP_RGB,
                        IDM_DISPLAY_RECTANGLES}) {
        ui.PostCommand(command);
        answerAnything();
    }
    RedrawWindow(ui.mainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(IsWindow(ui.mainWindow()));
    EXPECT_EQ(PictureCount(ui), 1u);
    ui.PressKeys({VK_CONTROL, VK_F4});
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_TRUE(WaitUntil([&] { return PictureCount(ui) == 0; }));
    EXPECT_TRUE(IsWindow(ui.mainWindow()));
}

}  // namespace
}  // namespace tarnwell::test
