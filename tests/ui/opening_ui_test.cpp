// Pictures opened the ways the shell hands them over: named on the program's
// command line (the real Tarnwell.exe, started as Explorer starts it) and
// dropped on the main window; each goes through File, Open's check.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picture/bitmap_file.h"
#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"
#include "tests/ui/process_window.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"

namespace tarnwell::test {
namespace {

// What File, Open's check says about `path` (empty when it accepts the file).
std::string CheckMessage(const std::string& path) {
    FakeDisplay display;
    IsAcceptableBitmapFile(path.c_str(), display);
    return display.messages.empty() ? std::string() : display.messages.front();
}

// A folder with a space in its name holding a 24-bit and an 8-bit picture
// (named with a letter beyond Latin-1), a text file and a folder, each named
// as Wine shows it. The programs run in the UTF-8 code page.
struct OpeningFiles {
    OpeningFiles() {
        const std::string folder = dir.File("my pictures");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(folder + "/a folder.bmp");
        WriteFile(folder + "/first one.bmp", BuildBitmap({.width = 64, .height = 64, .bitCount = 24, .clrUsed = 0}));
        WriteFile(folder + "/second Ωmega.bmp", BuildBitmap({.width = 32, .height = 32}));
        WriteFile(folder + "/notes.txt", std::vector<uint8_t>(64, 'x'));
        first = WindowsPath(folder + "/first one.bmp");
        second = WindowsPath(folder + "/second Ωmega.bmp");
        notes = WindowsPath(folder + "/notes.txt");
        subfolder = WindowsPath(folder + "/a folder.bmp");
    }
    TempDir dir;
    std::string first, second, notes, subfolder;
};

// The message box of the open-time check (caption "Tarnwell", unlike the main
// window a dialog), or null.
HWND WaitForCheckMessage(const std::function<HWND()>& innermost) {
    HWND box = nullptr;
    WaitUntil([&] {
        box = innermost();
        return box != nullptr && ClassName(box) == "#32770" && WindowText(box) == "Tarnwell";
    });
    return box;
}

std::vector<std::string> PicturePaths(const UiSession& ui) {
    std::vector<std::string> paths;
    ui.RunOnUiThread([&] {
        for (const auto& tab : ui::App().pictures.tabs) paths.push_back(tab->picture->path);
    });
    return paths;
}

TEST(OpeningUi, DroppedFilesOpenInOrderAndRefusedOnesGetTheOpenCheck) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    EXPECT_NE(GetWindowLongA(ui.mainWindow(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0) << "the window takes drops";
    const OpeningFiles files;
    DropFiles(ui.mainWindow(),
              {WideName(files.first), WideName(files.subfolder), WideName(files.notes), WideName(files.second)});
    // Each refusal is told in turn, the files before it already open.
    const struct {
        const std::string& path;
        size_t openBefore;
    } refused[] = {{files.subfolder, 1}, {files.notes, 1}};
    for (const auto& r : refused) {
        HWND box = WaitForCheckMessage(ActiveDialog);
        ASSERT_NE(box, nullptr) << "no message about " << r.path;
        EXPECT_EQ(MessageBoxText(box), CheckMessage(r.path));
        EXPECT_FALSE(CheckMessage(r.path).empty());
        EXPECT_EQ(PicturePaths(ui).size(), r.openBefore) << r.path;
        PressButton(box, IDOK);
        ASSERT_TRUE(WaitForWindowGone(box));
    }
    ASSERT_TRUE(WaitUntil([&] { return PicturePaths(ui).size() == 2; }));
    EXPECT_EQ(PicturePaths(ui), (std::vector<std::string>{files.first, files.second}));
    EXPECT_EQ(TabTexts(ui.tabControl()), (std::vector<std::string>{"first one.bmp", "second Ωmega.bmp"}));
    EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(MenuItem(ui.mainWindow(), IDM_ENCODE_PICTURE).grayed);

    // A second drop adds to what is open.
    DropFiles(ui.mainWindow(), {WideName(files.first)});
    EXPECT_TRUE(WaitUntil([&] { return PicturePaths(ui).size() == 3; }));
    EXPECT_EQ(ActiveDialog(), nullptr);
}

// ---- the real program, started with arguments ----

std::vector<std::string> PrependProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{WindowsPath(TARNWELL_EXE)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Tarnwell.exe started with a command line, as Explorer starts it; ended
// through its close box when the object goes away.
class RunningProgram {
public:
    // `folder` (a Windows path), when given, is the program's current folder.
    explicit RunningProgram(const std::vector<std::string>& arguments, const std::string& folder = std::string()) {
        std::string commandLine;
        for (const std::string& word : PrependProgram(arguments)) commandLine.append(" \"").append(word).append("\"");
        commandLine.erase(0, 1);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &info_)) {
            ADD_FAILURE() << "could not start " << commandLine;
            return;
        }
        CloseHandle(info_.hThread);
        WaitUntil([&] { return (main_ = WindowOfProcess(info_.dwProcessId, [](HWND w) {
                                    return ClassName(w) == "WINCLASS1";
                                })) != nullptr; });
    }
    ~RunningProgram() {
        if (info_.hProcess == nullptr) return;
        for (HWND box = Dialog(); box != nullptr; box = Dialog()) {
            PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
            if (!WaitForWindowGone(box, 3000)) break;
        }
        if (main_ != nullptr) PostMessageA(main_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(info_.hProcess, kDefaultTimeoutMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "Tarnwell.exe did not end";
            TerminateProcess(info_.hProcess, 1);
        }
        CloseHandle(info_.hProcess);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    HWND main() const { return main_; }
    HWND tabs() const { return main_ == nullptr ? nullptr : FindWindowExA(main_, nullptr, "SysTabControl32", nullptr); }
    int TabCount() const { return static_cast<int>(SendMessageA(tabs(), TCM_GETITEMCOUNT, 0, 0)); }
    // A dialog or message box of the program, or null.
    HWND Dialog() const {
        return WindowOfProcess(info_.dwProcessId, [&](HWND w) { return w != main_ && ClassName(w) == "#32770"; });
    }

private:
    PROCESS_INFORMATION info_{};
    HWND main_ = nullptr;
};

// The path Image Information shows for tab `index`, selected first.
std::string PathShownForTab(const RunningProgram& program, int index) {
    SendMessageA(program.tabs(), TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
    PostMessageA(program.main(), WM_COMMAND, MAKEWPARAM(IDM_IMAGE_INFORMATION, 0), 0);
    HWND box = nullptr;
    WaitUntil([&] { return (box = program.Dialog()) != nullptr && WindowText(box) == "Image Information"; });
    if (box == nullptr) return "(no Image Information)";
    const std::string text = MessageBoxText(box);
    PressButton(box, IDOK);
    WaitForWindowGone(box);
    const std::string tag = "Filename:\t\t";
    const size_t from = text.find(tag);
    if (from == std::string::npos) return text;
    return text.substr(from + tag.size(), text.find('\n', from) - from - tag.size());
}

TEST(OpeningUi, FilesNamedOnTheCommandLineOpenAfterTheSplashInOrder) {
    const OpeningFiles files;
    RunningProgram program({files.first, files.notes, files.second});
    ASSERT_NE(program.main(), nullptr) << "no Tarnwell window";
    HWND splash = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (splash = program.Dialog()) != nullptr; })) << "no splash";
    EXPECT_EQ(program.TabCount(), 0) << "nothing opens while the splash shows";
    PostMessageA(splash, WM_CLOSE, 0, 0);  // as a click on it does
    ASSERT_TRUE(WaitForWindowGone(splash));

    HWND box = WaitForCheckMessage([&] { return program.Dialog(); });
    ASSERT_NE(box, nullptr) << "no message about the text file";
    EXPECT_EQ(MessageBoxText(box), CheckMessage(files.notes));
    EXPECT_EQ(program.TabCount(), 1);
    PressButton(box, IDOK);
    ASSERT_TRUE(WaitForWindowGone(box));

    ASSERT_TRUE(WaitUntil([&] { return program.TabCount() == 2; }));
    EXPECT_EQ(PathShownForTab(program, 0), files.first);
    EXPECT_EQ(PathShownForTab(program, 1), files.second);
}

// Guards against a relative name staying relative: after File, Open in
// another folder it named another file, and the JPEG went there too.
TEST(OpeningUi, RelativeNamesOnTheCommandLineBecomeWholePaths) {
    const OpeningFiles files;
    const std::string folder = files.first.substr(0, files.first.rfind('\\'));
    RunningProgram program({"first one.bmp"}, folder);
    ASSERT_NE(program.main(), nullptr) << "no Tarnwell window";
    HWND splash = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (splash = program.Dialog()) != nullptr; })) << "no splash";
    PostMessageA(splash, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForWindowGone(splash));
    ASSERT_TRUE(WaitUntil([&] { return program.TabCount() == 1; }));
    EXPECT_EQ(PathShownForTab(program, 0), files.first);
}

// Guards against the program's own name being taken for a file to open.
TEST(OpeningUi, WithoutArgumentsTheProgramStartsEmpty) {
    RunningProgram program({});
    ASSERT_NE(program.main(), nullptr);
    HWND splash = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (splash = program.Dialog()) != nullptr; }));
    PostMessageA(splash, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForWindowGone(splash));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(program.main()) != FALSE; }));
    // Its message loop runs: it answers, and has neither tabs nor a message.
    DWORD_PTR ignored = 0;
    ASSERT_NE(SendMessageTimeoutA(program.main(), WM_NULL, 0, 0, SMTO_NORMAL, kDefaultTimeoutMs, &ignored), 0);
    EXPECT_EQ(program.TabCount(), 0);
    EXPECT_EQ(program.Dialog(), nullptr);
}

}  // namespace
}  // namespace tarnwell::test
