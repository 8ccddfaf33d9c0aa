// Drives a running Tarnwell.exe from another process, for scripts/screenshot:
//
//   tarnwell-driver.exe open PICTURE.bmp...   waits for the main window (and
//                                             the end of the splash), opens each
//                                             picture through File, Open, and
//                                             returns once the window has painted
//   tarnwell-driver.exe command ID            sends menu command ID and waits
//                                             for the dialog or message box it
//                                             opens (or a short while)
//   tarnwell-driver.exe close                 closes the main window
//
// Exit code 0 on success, 1 when the window or a dialog did not turn up, 2 on
// wrong arguments. Everything waits by polling with a timeout.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "resources/resource.h"
#include "tests/ui/process_window.h"

namespace {

using tarnwell::test::WindowOfProcess;

constexpr int kTimeoutMs = 20000;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kTimeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ClassOf(HWND window) {
    char name[128] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[512] = "";
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 2000, &ignored);
    return text;
}

struct ChildSearch {
    int id;
    const char* className;
    HWND found = nullptr;
};

BOOL CALLBACK SearchChild(HWND child, LPARAM lParam) {
    ChildSearch* search = reinterpret_cast<ChildSearch*>(lParam);
    if (GetDlgCtrlID(child) == search->id && ClassOf(child) == search->className && IsWindowVisible(child)) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

HWND FindChild(HWND parent, int id, const char* className) {
    ChildSearch search{id, className};
    EnumChildWindows(parent, SearchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND MainWindow() { return FindWindowA("WINCLASS1", "Tarnwell"); }

int TabCount(HWND main) {
    HWND tabs = FindWindowExA(main, nullptr, "SysTabControl32", nullptr);
    return tabs == nullptr ? 0 : static_cast<int>(SendMessageA(tabs, 0x1304 /* TCM_GETITEMCOUNT */, 0, 0));
}

// Any dialog or message box of the program other than the splash.
HWND OpenDialog(DWORD process, HWND main) {
    return WindowOfProcess(process, [&](HWND w) { return w != main && ClassOf(w) == "#32770" && IsWindowEnabled(w); });
}

bool OpenPicture(DWORD process, HWND main, const std::string& path) {
    const int before = TabCount(main);
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDM_OPEN, 0), 0);
    HWND dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = WindowOfProcess(process, [](HWND w) { return TextOf(w) == "Open"; })); })) {
        std::fprintf(stderr, "the open dialog did not appear\n");
        return false;
    }
    HWND field = FindChild(dialog, 0x47c, "Edit");  // cmb13's edit
    if (field == nullptr) field = FindChild(dialog, 0x480, "Edit");  // edt1
    HWND ok = FindChild(dialog, IDOK, "Button");
    if (field == nullptr || ok == nullptr) return false;
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageA(ok, BM_CLICK, 0, 0);
    // Either a new tab, or a message about the file (left open on screen).
    if (!WaitUntil([&] { return TabCount(main) > before || (!IsWindowVisible(dialog) && OpenDialog(process, main)); })) {
        std::fprintf(stderr, "%s did not open\n", path.c_str());
        return false;
    }
    return TabCount(main) > before;
}

int Open(int count, char** paths) {
    HWND main = nullptr;
    if (!WaitUntil([&] { return (main = MainWindow()) != nullptr; })) {
        std::fprintf(stderr, "no Tarnwell window\n");
        return 1;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);
    // The splash comes up right after the main window and ends within three
    // seconds; a user sees the window only then.
    HWND splash = nullptr;
    WaitUntil([&] { return (splash = WindowOfProcess(process, [](HWND w) { return ClassOf(w) == "#32770"; })); }, 4000);
    if (splash != nullptr && !WaitUntil([&] { return !IsWindow(splash) || !IsWindowVisible(splash); })) return 1;
    if (!WaitUntil([&] { return IsWindowEnabled(main) != FALSE; })) return 1;
    for (int i = 0; i < count; ++i) {
        if (!OpenPicture(process, main, paths[i])) return 1;
    }
    // Let the window paint what it now shows.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, &ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}

int Command(int id) {
    HWND main = MainWindow();
    if (main == nullptr) return 1;
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    HWND dialog = nullptr;
    WaitUntil([&] { return (dialog = OpenDialog(process, main)) != nullptr; }, 2000);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(dialog != nullptr ? dialog : main, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, &ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}

int Close() {
    HWND main = MainWindow();
    if (main == nullptr) return 1;
    PostMessageA(main, WM_CLOSE, 0, 0);
    return WaitUntil([] { return MainWindow() == nullptr; }) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "open") == 0) return Open(argc - 2, argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "command") == 0) return Command(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
    std::fprintf(stderr, "usage: tarnwell-driver open PICTURE.bmp... | command ID | close\n");
    return 2;
}
