// Drives the real Tarnwell main window from a test, as a user would.
//
// A UiSession starts the application's own start-up steps (class, main window,
// accelerators, show, optionally the splash, message loop) on a user-interface
// thread of its own inside the test process. The test thread plays the user:
// it posts menu commands, types keys and clicks with SendInput, finds the
// modal dialogs and message boxes that open and answers them. Everything that
// waits polls with a timeout; nothing sleeps for a fixed long time.
//
// One session at a time. Ending a session answers whatever dialogs are still
// open, closes every picture, destroys the main window and ends the thread, so
// each test starts from an empty picture list with samplePercent 15 and
// "Never larger than this size" off.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnwell::test {

constexpr int kDefaultTimeoutMs = 10000;

class UiSession {
public:
    struct Options {
        bool showSplash = false;  // run the splash as WinMain does before the message loop
    };

    UiSession();
    explicit UiSession(Options options);
    ~UiSession();
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;

    // True once the main window exists and has been shown; with the splash,
    // the splash is about to open (find it with WaitForWindowOfClass("#32770")).
    // A test should ASSERT_TRUE(session.started()).
    bool started() const { return started_; }
    HWND mainWindow() const;
    HWND tabControl() const;
    DWORD uiThreadId() const { return uiThreadId_; }

    // Runs `work` on the user-interface thread and returns when it is done
    // (a message sent to the main window; it also runs while a modal dialog is
    // open). Use it to read or change the picture list and the shell's globals.
    void RunOnUiThread(const std::function<void()>& work) const;

    // Posts WM_COMMAND with `commandId` to the main window, as a menu click
    // does; returns at once (a modal dialog the command opens does not block).
    void PostCommand(int commandId) const;

    // Every WM_COMMAND id the main window has received since the session
    // started (or since ClearCommands), in order, accelerators included.
    std::vector<int> Commands() const;
    void ClearCommands() const;
    // Every WM_TIMER id the main window has received, in order.
    std::vector<UINT_PTR> Timers() const;

    // Waits until the application has ended (its message loop returned, e.g.
    // after Exit or the close box) and gives WinMain's exit code.
    bool WaitForEnd(DWORD* exitCode, int timeoutMs = kDefaultTimeoutMs);

    // Keyboard and mouse through SendInput, as a user's. First the innermost
    // window of the application (the open modal dialog, else the main window)
    // is made the active foreground window, so the input reaches its thread.
    // Keys of a chord go down in order and up in reverse: PressKeys({VK_CONTROL, 'E'}).
    void PressKeys(const std::vector<WORD>& keys) const;
    enum class Button { kLeft, kRight, kMiddle };
    // A click at client point (x, y) of `window` (negative or beyond the
    // client size: on the frame).
    void ClickClient(HWND window, int x, int y, Button button = Button::kLeft) const;
    // The parts of a drag: move the pointer to client point (x, y) of
    // `window`, press or release the left button where the pointer is.
    void MoveMouse(HWND window, int x, int y) const;
    void MouseDown() const;
    void MouseUp() const;

    // Waits until the keys and clicks sent so far have been handled: sends a marker
    // key (F24, bound to nothing) through the same input queue and waits until
    // the user-interface thread has taken it from its queue, in its own loop
    // or in a modal one. Needs the application in the foreground.
    bool SyncInput() const;

private:
    bool started_ = false;
    DWORD uiThreadId_ = 0;
    HANDLE uiThread_ = nullptr;
};

// ---- finding and answering windows (any thread of this process) ----

// The visible top-level window of the user-interface thread whose caption is
// `caption` (dialogs, message boxes, common file dialogs), or null after the
// timeout. A dialog is returned once it has been initialised and its modal
// loop runs.
HWND WaitForWindow(const std::string& caption, int timeoutMs = kDefaultTimeoutMs);
// Like WaitForWindow, for a window of class `className` ("#32770" for dialogs).
HWND WaitForWindowOfClass(const std::string& className, int timeoutMs = kDefaultTimeoutMs);
// The innermost open dialog or message box of the user-interface thread (an
// enabled, visible top-level window other than the main window), or null.
HWND ActiveDialog();
// True when `window` is gone (destroyed or hidden) within the timeout.
bool WaitForWindowGone(HWND window, int timeoutMs = kDefaultTimeoutMs);
// Polls `condition` until it is true or the timeout passes; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kDefaultTimeoutMs);

std::string WindowText(HWND window);
std::string ClassName(HWND window);
// The message of a message box: the text of its static text control.
std::string MessageBoxText(HWND box);
// Presses a button of a dialog as a click would (BM_CLICK, posted).
void PressButton(HWND dialog, int buttonId);

// Answers an open or save common dialog: types `path` into its file-name
// field and presses its OK button. Returns false when the dialog has no
// file-name field.
bool AnswerFileDialog(HWND dialog, const std::string& path);

// One way a user ends or answers a dialog, for tables of cases.
struct DialogAction {
    const char* name;
    std::function<void(HWND)> act;
};
// Cancel, Escape and the close box: the ways to leave a dialog without OK.
std::vector<DialogAction> LeavingWithoutOk(const UiSession& session);

// Posts WM_DROPFILES to `window` with a dropped-files block built as the
// shell builds it: a DROPFILES header (drop point `at` in client coordinates,
// wide names), then each name null-ended, and a further null. The window
// releases the block.
void DropFiles(HWND window, const std::vector<std::wstring>& names, POINT at = {100, 100});
// A test path in the wide form a drop carries.
std::wstring WideName(const std::string& name);

// The labels of the tabs of tab control `tabs`, in order (this process's controls).
std::vector<std::string> TabTexts(HWND tabs);

// True when `font` is the font the system gives message boxes
// (SPI_GETNONCLIENTMETRICS): the same face and height.
bool IsSystemMessageFont(HFONT font);

// ---- menus ----

struct MenuItemState {
    std::string text;
    UINT id = 0;
    bool grayed = false;
    bool checked = false;
    bool separator = false;
};
// The top-level menu texts of `window`'s menu bar, in order.
std::vector<std::string> MenuBarTexts(HWND window);
// The items of top-level menu `index` of `window`'s menu bar.
std::vector<MenuItemState> MenuItems(HWND window, int index);
// The state of the item with command `id` in `window`'s menu.
MenuItemState MenuItem(HWND window, UINT id);
// Expects the five picture commands (Close, Encode Picture, Display
// Rectangles, Image Information, RGB <--> BGR) grayed in `window`'s menu.
void ExpectPictureCommandsGrayed(HWND window);

// ---- files ----

// The Windows path Wine gives a Unix path (Z: drive): "/a/b.bmp" -> "Z:\a\b.bmp";
// a path with a drive keeps it ("Z:/a/b.bmp" -> "Z:\a\b.bmp").
std::string WindowsPath(const std::string& unixPath);

// A screenshot of the whole screen as a 24-bit BMP file, for looking at what
// a test saw (the file is not compared with anything).
bool SaveScreenBitmap(const std::string& windowsPath);
// When TARNWELL_UI_SHOTS names a folder: repaints the main window and
// `dialog` (may be null) and saves the screen there as `name`.
void SaveShotIfAsked(const UiSession& session, HWND dialog, const std::string& name);

// ---- pictures ----
// Opens `windowsPath` with File, Open, typing it into the real open dialog.
void OpenThroughFileDialog(UiSession& session, const std::string& windowsPath);
// Adds a picture as File, Open does after its check, on the UI thread.
void AddPictureOnUiThread(const UiSession& session, const std::string& windowsPath);
// The child of `parent` with control id `id` and window class `className`
// (the Encode dialog's size edit and its up-down control share an id).
HWND ChildOfClass(HWND parent, int id, const char* className);

}  // namespace tarnwell::test
