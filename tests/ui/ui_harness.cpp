/*
 * Runs the real shell inside the test process, on a thread of its own, while the test thread
 * drives it with messages and simulated input. The session's constructor starts that thread and
 * waits until the main window is up or has failed; the destructor closes what is still open and
 * waits for the thread to end. Both threads share one global session record, so sessions must
 * follow one another and cannot overlap. A window procedure and a message hook placed in the
 * thread's message path note commands, timers and a marker key, and polling helpers wait for
 * windows to come and go.
 */
#include "tests/ui/ui_harness.h"

#include <commctrl.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "resources/resource.h"
#include "ui/app.h"
#include "ui/main_window.h"
#include "ui/splash_dialog.h"

namespace tarnwell::test {

namespace {

// State of the one running session, shared by the UI thread and the test thread.
struct SessionState {
    UiSession::Options options;
    // Set once the window is up, and also when start-up has failed; the flag below tells the two
    // apart.
    HANDLE ready = nullptr;
    std::atomic<bool> ok{false};
    std::atomic<DWORD> threadId{0};
    // The shell's own window procedure, which RecordingProc replaces and then calls.
    WNDPROC originalProc = nullptr;
    HHOOK getMessageHook = nullptr;
    // Resets itself when a wait succeeds, so each wait needs a new marker.
    HANDLE inputMarkerSeen = nullptr;
    // Guards both lists below, which the user-interface thread fills and the test thread reads.
    std::mutex commandsMutex;
    std::vector<int> commands;
    std::vector<UINT_PTR> timers;
    std::atomic<bool> ended{false};
};

// Set from the constructor of a session to the end of its destructor. The window procedure and the
// hook have no parameter for it, so they find it here.
SessionState* session = nullptr;

// Really pressed and released by SyncInput, so it must remain a key that is no shortcut of the
// shell.
constexpr WORD kMarkerKey = VK_F24;

// A registered number is unique to its string throughout the system, so it cannot clash with a
// message the main window already handles.
UINT RunMessage() {
    static const UINT message = RegisterWindowMessageA("TarnwellTestRunOnUiThread");
    return message;
}

// Sees every message any loop of the UI thread takes from its queue.
LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    // Acts only when a message is removed; one that is merely peeked at would be seen again later.
    if (code == HC_ACTION && wParam == PM_REMOVE && session != nullptr) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        // Waits for the release, which is the last event of the marker, so that nothing of it is
        // left in the queue.
        if (message->message == WM_KEYUP && message->wParam == kMarkerKey) SetEvent(session->inputMarkerSeen);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Sits in front of MainWindowProc: records commands and runs test work.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The address of the work travels in lParam. It stays valid because the sender waits in
    // RunOnUiThread, and the message goes no further, as the shell does not know it.
    if (message == RunMessage()) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    // The entry is made before the shell handles the message, so a test can see a command in the
    // list while its effect is still to come.
    if (message == WM_COMMAND || message == WM_TIMER) {
        std::lock_guard<std::mutex> lock(session->commandsMutex);
        if (message == WM_COMMAND) {
            // The low word holds the command number; the high word only tells where the command
            // came from.
            session->commands.push_back(LOWORD(wParam));
        } else {
            session->timers.push_back(wParam);
        }
    }
    return CallWindowProcA(session->originalProc, window, message, wParam, lParam);
}

// Runs at the start of the thread and at the end of the session, so no session sees window handles
// or sizes left by an earlier one.
void ResetShellGlobals() {
    ui::App().mainWindow = nullptr;
    ui::App().tabControl = nullptr;
    ui::App().splashDialog = nullptr;
    ui::App().mainWidth = 0;
    ui::App().mainHeight = 0;
}

// The user-interface thread: WinMain's steps with the test's hooks added. The
// test program's own arguments are not pictures: nothing is opened from them.
DWORD WINAPI UiThreadMain(void*) {
    ResetShellGlobals();
    ui::App().instance = GetModuleHandleA(nullptr);
    // The list lives as long as the process, so its settings are put back by hand; otherwise a
    // test would inherit the options changed by the one before it. A drag position of -1 stands
    // for no drag.
    PictureList& list = ui::App().pictures;
    list.samplePercent = 15;
    list.neverLargerThanSize = false;
    list.current = 0;
    list.dragX = -1;
    list.dragY = -1;
    MSG peek;
    PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE);  // make this thread's queue now
    ui::RegisterCommonControls();
    // Each early way out signals the event with ok still false, so the constructor returns at once
    // and does not sit out its timeout.
    if (!ui::RegisterMainWindowClass()) {
        SetEvent(session->ready);
        return 1;
    }
    HWND window = ui::CreateMainWindow();
    if (window == nullptr) {
        SetEvent(session->ready);
        return 1;
    }
    HACCEL accelerators = ui::LoadMainAccelerators();
    // Bound to this thread alone, but it covers the inner loops of dialogs and message boxes as
    // well as the main loop.
    session->getMessageHook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
    ui::ShowMainWindow(window, SW_SHOWNORMAL);
    // Put in place after the window has been shown, so messages handled during start-up are not
    // recorded.
    session->originalProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc)));
    SetForegroundWindow(window);
    // Must come before the event is signalled, because the constructor reads it as soon as its
    // wait ends.
    session->ok = true;
    SetEvent(session->ready);
    // Comes after the signal because the splash is modal: the constructor returns while it is
    // still open, and the test can watch it.
    if (session->options.showSplash) ui::ShowSplash();
    const int code = ui::RunMessageLoop(accelerators);
    if (session->getMessageHook != nullptr) UnhookWindowsHookEx(session->getMessageHook);
    // A test that ended the application leaves pictures behind; the next
    // session starts from an empty list.
    PictureList& remaining = ui::App().pictures;
    while (!remaining.empty()) remaining.CloseCurrentPicture();
    return static_cast<DWORD>(code);
}

// Carries the condition into the enumeration callback and the result back out.
struct FindState {
    std::function<bool(HWND)> match;
    HWND found = nullptr;
};

// Returning FALSE ends the enumeration, so the first match in window order wins.
BOOL CALLBACK FindInThread(HWND window, LPARAM lParam) {
    FindState* state = reinterpret_cast<FindState*>(lParam);
    if (IsWindowVisible(window) && state->match(window)) {
        state->found = window;
        return FALSE;
    }
    return TRUE;
}

// Looks at the top-level windows of the user-interface thread only, so a window of another program
// with the same caption is not found. Without a session there is nothing to search and the result
// is null.
HWND FindUiWindow(const std::function<bool(HWND)>& match) {
    if (session == nullptr) return nullptr;
    FindState state{match};
    EnumThreadWindows(session->threadId, FindInThread, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

// An enabled, visible top-level window of the UI thread other than the main
// window: the innermost modal dialog or message box.
HWND InnermostDialog() {
    // A modal dialog disables its owner, so when dialogs are stacked only the last one opened is
    // still enabled.
    return FindUiWindow([](HWND w) { return w != ui::App().mainWindow && IsWindowEnabled(w); });
}

void SendKeyInput(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    // The scan code is filled in from the current layout, so the event carries both codes, as one
    // from a keyboard does.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

UiSession::UiSession() : UiSession(Options{}) {}

UiSession::UiSession(Options options) {
    // Has to exist before the thread is created, because the thread reads it from its first steps
    // on.
    session = new SessionState;
    session->options = options;
    session->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    session->inputMarkerSeen = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    uiThread_ = CreateThread(nullptr, 0, UiThreadMain, nullptr, 0, &uiThreadId_);
    session->threadId = uiThreadId_;
    if (uiThread_ == nullptr) return;
    // The thread handle is waited for as well, so a thread that ends without signalling does not
    // hold the test until the timeout.
    HANDLE waits[2] = {session->ready, uiThread_};
    WaitForMultipleObjects(2, waits, FALSE, kDefaultTimeoutMs * 3);
    started_ = session->ok;
}

UiSession::~UiSession() {
    if (uiThread_ != nullptr) {
        if (started_) {
            // Answer whatever is still open, innermost first.
            for (int round = 0; round < 20; ++round) {
                // Searched anew in each round, since closing one dialog enables the one beneath
                // it.
                HWND dialog = InnermostDialog();
                if (dialog == nullptr) break;
                // Tries Cancel, then OK, then a close message, giving each two seconds. A dialog
                // that does not react to one may still react to the next.
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                if (WaitForWindowGone(dialog, 2000)) continue;
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                if (WaitForWindowGone(dialog, 2000)) continue;
                PostMessageA(dialog, WM_CLOSE, 0, 0);
                WaitForWindowGone(dialog, 2000);
            }
            // A wait of zero only asks whether the thread is still running; a test may already
            // have ended the application itself.
            if (WaitForSingleObject(uiThread_, 0) == WAIT_TIMEOUT && IsWindow(ui::App().mainWindow)) {
                // A window can be destroyed only by the thread that created it, so this is done
                // there, after the pictures have been closed.
                RunOnUiThread([] {
                    PictureList& list = ui::App().pictures;
                    while (!list.empty()) list.CloseCurrentPicture();
                    DestroyWindow(ui::App().mainWindow);
                });
            }
        }
        if (WaitForSingleObject(uiThread_, kDefaultTimeoutMs * 3) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the user-interface thread did not end";
            // Leaving the thread running would let it touch freed state.
            std::fflush(nullptr);
            // Ends the process at once, without the usual flushing at exit, which is why the
            // output is flushed just before.
            TerminateProcess(GetCurrentProcess(), 3);
        }
        CloseHandle(uiThread_);
    }
    // Registering a class name twice fails, so the next session could not start without this. It
    // has to follow the end of the thread, because a class with a living window cannot be removed.
    UnregisterClassA("WINCLASS1", GetModuleHandleA(nullptr));
    ResetShellGlobals();
    CloseHandle(session->ready);
    CloseHandle(session->inputMarkerSeen);
    // Comes last, when the thread that used the record has ended and its events are closed.
    delete session;
    session = nullptr;
}

HWND UiSession::mainWindow() const { return ui::App().mainWindow; }
HWND UiSession::tabControl() const { return ui::App().tabControl; }

// Runs the work on the user-interface thread and returns when it is done, so the work may use the
// caller's locals. It also gets through while a modal dialog is open, because any message loop of
// that thread delivers sent messages. Called on that thread itself, it runs the work directly.
void UiSession::RunOnUiThread(const std::function<void()>& work) const {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(ui::App().mainWindow, RunMessage(), 0, reinterpret_cast<LPARAM>(&work), SMTO_NORMAL,
                            kDefaultTimeoutMs * 3, &result) == 0) {
        ADD_FAILURE() << "the user-interface thread did not answer";
    }
}

// Posted rather than sent: a command that opens a modal dialog would otherwise hold the test until
// the dialog was closed.
void UiSession::PostCommand(int commandId) const {
    PostMessageA(ui::App().mainWindow, WM_COMMAND, MAKEWPARAM(commandId, 0), 0);
}

// Returns a copy made under the lock, so the caller can examine it while new commands arrive.
std::vector<int> UiSession::Commands() const {
    std::lock_guard<std::mutex> lock(session->commandsMutex);
    return session->commands;
}

void UiSession::ClearCommands() const {
    std::lock_guard<std::mutex> lock(session->commandsMutex);
    session->commands.clear();
}

std::vector<UINT_PTR> UiSession::Timers() const {
    std::lock_guard<std::mutex> lock(session->commandsMutex);
    return session->timers;
}

// The code is what UiThreadMain returned, which after a normal start is the result of the message
// loop. On a timeout the function returns false and leaves exitCode as it was.
bool UiSession::WaitForEnd(DWORD* exitCode, int timeoutMs) {
    if (uiThread_ == nullptr || WaitForSingleObject(uiThread_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        return false;
    }
    GetExitCodeThread(uiThread_, exitCode);
    return true;
}

namespace {

// GetActiveWindow would answer only for the calling thread, so the other thread's state is asked
// for by its id.
HWND ActiveUiWindow() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(session->threadId, &info)) return nullptr;
    return info.hwndActive;
}

// Keys and clicks go to the foreground window: make sure that is the
// application's innermost window (a modal dialog when one is open, else the
// main window) and that it has been activated, so its thread has the focus.
void BringApplicationForward() {
    HWND target = InnermostDialog();
    if (target == nullptr) target = ui::App().mainWindow;
    // Both conditions count: the window must be active in its own thread, and that thread must
    // have the foreground.
    if (ActiveUiWindow() == target && GetForegroundWindow() == target) return;
    // A dialog that has just opened may still be on its way to the front, so it gets 300 ms before
    // it is pushed there.
    if (WaitUntil([&] { return ActiveUiWindow() == target && GetForegroundWindow() == target; }, 300)) return;
    SetForegroundWindow(target);
    WaitUntil([&] { return ActiveUiWindow() == target && GetForegroundWindow() == target; }, 2000);
}

// SendInput's absolute coordinates: 0 to 65535 across the screen, rounded up
// so that scaling back down (truncating) gives the pixel again.
LONG AbsoluteCoordinate(LONG pixel, int screenSize) {
    // On a screen 1000 pixels wide, pixel 150 gives 9830.4, rounded up to 9831; scaled back that
    // is 150.01, so 150. Rounded down, 9830 would come back as 149. The 64-bit product cannot
    // overflow for any pixel.
    return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + screenSize - 1) / screenSize);
}

POINT CursorPoint() {
    POINT point{};
    GetCursorPos(&point);
    return point;
}

// An exact match, which is possible because AbsoluteCoordinate is made to hit the very pixel.
bool CursorAt(POINT point) {
    const POINT now = CursorPoint();
    return now.x == point.x && now.y == point.y;
}

// Moves the pointer and waits until the system reports it there and it stays
// there for a moment: under Wine the X server's own pointer events can arrive
// late and put the pointer back where it was, so the move is repeated until
// it holds.
void SendMouseMove(POINT screenPoint) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = AbsoluteCoordinate(screenPoint.x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = AbsoluteCoordinate(screenPoint.y, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Twenty attempts at most; each one sends the move again, waits up to a second for the pointer
    // to arrive and then watches whether it stays.
    for (int attempt = 0; attempt < 20; ++attempt) {
        SendInput(1, &input, sizeof input);
        // The condition of the second wait is turned round: it ends early if the pointer leaves,
        // so false means that it stayed for the whole time.
        if (!WaitUntil([&] { return CursorAt(screenPoint); }, 1000)) continue;
        // Held for 150 ms: no late pointer event moved it.
        if (!WaitUntil([&] { return !CursorAt(screenPoint); }, 150)) return;
    }
    ADD_FAILURE() << "the pointer did not stay at " << screenPoint.x << ", " << screenPoint.y;
}

// A button event where the pointer is, without moving it.
// Two presses closer together than the double-click time arrive as a double
// click, which a tab control takes for no click at all. The harness clicks
// as a person does, one click at a time: each press waits until the last one
// is out of double-click reach.
void WaitOutDoubleClick() {
    // These outlive a session, so the first click of one test also keeps its distance from the
    // last click of the test before.
    static DWORD lastPress = 0;
    static bool pressed = false;
    // With a double-click time of 500 ms the reach is 550; a press that comes 200 ms after the
    // last one sleeps for another 350.
    const DWORD reach = GetDoubleClickTime() + 50;
    if (pressed) {
        // Unsigned subtraction gives the right distance even when the tick count has wrapped round
        // to zero in between.
        const DWORD since = GetTickCount() - lastPress;
        if (since < reach) Sleep(reach - since);
    }
    lastPress = GetTickCount();
    pressed = true;
}

void SendMouseButton(DWORD flags) {
    // Only presses wait. A release has to follow its press at once, or the button would stay down
    // for half a second.
    if (flags & (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_MIDDLEDOWN)) WaitOutDoubleClick();
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

}  // namespace

// Presses in the given order and releases in reverse, so a modifier is held for as long as the key
// after it: Ctrl down, E down, E up, Ctrl up. The application is brought forward first, because
// the system gives keys to the foreground window.
void UiSession::PressKeys(const std::vector<WORD>& keys) const {
    BringApplicationForward();
    for (WORD key : keys) SendKeyInput(key, false);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) SendKeyInput(*it, true);
}

// The point is relative to the client area and may lie outside it: an x of -1 reaches the left
// frame. The click goes to whatever window lies at that point on the screen.
void UiSession::ClickClient(HWND window, int x, int y, Button button) const {
    BringApplicationForward();
    POINT point{x, y};
    ClientToScreen(window, &point);
    SendMouseMove(point);
    switch (button) {
    case Button::kLeft:
        SendMouseButton(MOUSEEVENTF_LEFTDOWN);
        SendMouseButton(MOUSEEVENTF_LEFTUP);
        break;
    case Button::kRight:
        SendMouseButton(MOUSEEVENTF_RIGHTDOWN);
        SendMouseButton(MOUSEEVENTF_RIGHTUP);
        break;
    case Button::kMiddle:
        SendMouseButton(MOUSEEVENTF_MIDDLEDOWN);
        SendMouseButton(MOUSEEVENTF_MIDDLEUP);
        break;
    }
}

// Only moves the pointer; it does not bring the application forward as a press or a click does.
void UiSession::MoveMouse(HWND window, int x, int y) const {
    POINT point{x, y};
    ClientToScreen(window, &point);
    SendMouseMove(point);
}

// Leaves the button held, so a MouseUp has to follow. Moves in between then count as a drag.
void UiSession::MouseDown() const {
    BringApplicationForward();
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
}

void UiSession::MouseUp() const { SendMouseButton(MOUSEEVENTF_LEFTUP); }

// Returns true once the shell has taken the marker key. Input is queued in order, so everything
// sent before has been taken by then as well.
bool UiSession::SyncInput() const {
    // Drops the signal of an earlier marker that came only after its wait had given up.
    ResetEvent(session->inputMarkerSeen);
    PressKeys({kMarkerKey});
    return WaitForSingleObject(session->inputMarkerSeen, kDefaultTimeoutMs) == WAIT_OBJECT_0;
}

HWND ActiveDialog() { return InnermostDialog(); }

// Tests the condition at least once, even with a timeout of 0, and then every 10 ms on the calling
// thread. The condition may run many times, so it has to bear repetition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // One last look at the deadline, since the condition may have come true during the final
        // sleep.
        if (std::chrono::steady_clock::now() >= end) return condition();
        SleepMs(10);
    }
    return true;
}

namespace {

// A dialog is visible from inside its WM_INITDIALOG on (PlaceDialog shows it).
// A message sent to it is handled only once its thread pumps messages again,
// in the dialog's own modal loop: by then it is initialised and activated.
HWND Settled(HWND window) {
    if (window == nullptr) return nullptr;
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing; only its return matters, as it shows that the thread is handling
    // messages again. The window is returned even if the time runs out.
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kDefaultTimeoutMs, &ignored);
    return window;
}

}  // namespace

// The caption must match exactly. The result is stored from inside the condition, so the window
// that ended the wait is the one returned; after a timeout it is null.
HWND WaitForWindow(const std::string& caption, int timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindUiWindow([&](HWND w) { return WindowText(w) == caption; })) != nullptr; },
              timeoutMs);
    return Settled(found);
}

// Works like WaitForWindow but by class, for dialogs that have no caption to search for. If
// several match, the first in window order is taken.
HWND WaitForWindowOfClass(const std::string& className, int timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] { return (found = FindUiWindow([&](HWND w) { return ClassName(w) == className; })) != nullptr; },
        timeoutMs);
    return Settled(found);
}

// A hidden window counts as gone too, so the wait does not depend on the handle having been
// destroyed.
bool WaitForWindowGone(HWND window, int timeoutMs) {
    return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

// A text longer than the buffer is cut to 1023 characters. A window that does not answer within
// five seconds gives an empty string, which to a caller looks like a window without text.
std::string WindowText(HWND window) {
    char text[1024] = "";
    // WM_GETTEXT with a timeout: the owner thread may be busy.
    DWORD_PTR length = 0;
    if (SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000,
                            &length) == 0) {
        return "";
    }
    text[sizeof text - 1] = '\0';
    return text;
}

std::string ClassName(HWND window) {
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

namespace {

BOOL CALLBACK CollectLongestStatic(HWND child, LPARAM lParam) {
    std::string* longest = reinterpret_cast<std::string*>(lParam);
    // The icon of a message box is a Static control as well, which is why the longest text is kept
    // rather than the first.
    if (ClassName(child) == "Static") {
        const std::string text = WindowText(child);
        if (text.size() > longest->size()) *longest = text;
    }
    return TRUE;
}

}  // namespace

// Gives an empty string if the box has no static text.
std::string MessageBoxText(HWND box) {
    std::string longest;
    EnumChildWindows(box, CollectLongestStatic, reinterpret_cast<LPARAM>(&longest));
    return longest;
}

// Both ways post their message, so the call returns even if the button opens another dialog.
// Without a button of that id the dialog gets the command directly, as it would when Escape is
// pressed.
void PressButton(HWND dialog, int buttonId) {
    HWND button = GetDlgItem(dialog, buttonId);
    if (button != nullptr && ClassName(button) == "Button") {
        PostMessageA(button, BM_CLICK, 0, 0);
    } else {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
    }
}

namespace {

// The class name is only pointed to, so it has to outlive the search.
struct DescendantQuery {
    int id;
    const char* className;
    HWND found = nullptr;
};

// EnumChildWindows also visits children of children. That is needed here, because GetDlgItem looks
// at direct children only and the edit field sits inside a combo box.
BOOL CALLBACK FindDescendantProc(HWND child, LPARAM lParam) {
    DescendantQuery* query = reinterpret_cast<DescendantQuery*>(lParam);
    if (GetDlgCtrlID(child) == query->id && ClassName(child) == query->className && IsWindowVisible(child)) {
        query->found = child;
        return FALSE;
    }
    return TRUE;
}

// A visible control at any depth under `dialog` with this id and class.
HWND FindDescendant(HWND dialog, int id, const char* className) {
    DescendantQuery query{id, className};
    EnumChildWindows(dialog, FindDescendantProc, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

}  // namespace

// Returns false, with nothing typed or pressed, if the name field or the OK button cannot be
// found.
bool AnswerFileDialog(HWND dialog, const std::string& path) {
    // The file-name field is cmb13 (an edit inside a combo box) or edt1.
    constexpr int kFileNameCombo = 0x47c;
    constexpr int kFileNameEdit = 0x480;
    HWND field = FindDescendant(dialog, kFileNameCombo, "Edit");
    if (field == nullptr) field = FindDescendant(dialog, kFileNameEdit, "Edit");
    HWND ok = FindDescendant(dialog, IDOK, "Button");
    if (field == nullptr || ok == nullptr) return false;
    DWORD_PTR result = 0;
    // The text is sent and the click below is posted, so the name is in the field before the
    // button acts on it.
    SendMessageTimeoutA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 5000, &result);
    PostMessageA(ok, BM_CLICK, 0, 0);
    return true;
}

// Builds the memory block that a drop from the file manager would bring and posts it to the
// window.
void DropFiles(HWND window, const std::vector<std::wstring>& names, POINT at) {
    std::wstring list;
    // Each name ends in a zero and one more zero ends the list: "a" and "bc" take 6 characters in
    // all.
    for (const std::wstring& name : names) list.append(name).push_back(L'\0');
    list.push_back(L'\0');
    const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    ASSERT_NE(block, nullptr);
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    // The offset from the start of the block to the names, which follow the header directly.
    header->pFiles = sizeof(DROPFILES);
    header->pt = at;
    // Marks the point as one in client coordinates; the flag below marks the names as UTF-16.
    header->fNC = FALSE;
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0)) {
        // Once posted, the block belongs to the receiving window. The sender frees it only if the
        // post failed.
        GlobalFree(block);
        ADD_FAILURE() << "WM_DROPFILES could not be posted";
    }
}

// The length of -1 makes the count include the closing zero: "abc" gives 4, and the last character
// is cut off again at the end. If the conversion fails the count is 0, and the result is an empty
// string.
std::wstring WideName(const std::string& name) {
    const int count = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count > 0 ? count : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), count);
    wide.resize(wide.size() - 1);
    return wide;
}

// The control writes each label into the local buffer, which works across threads because both
// belong to one process. The texts come in tab order.
std::vector<std::string> TabTexts(HWND tabs) {
    std::vector<std::string> texts;
    const int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[MAX_PATH] = "";
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        texts.push_back(text);
    }
    return texts;
}

// Asks by position, because the entries of a menu bar open submenus and have no command number of
// their own.
std::vector<std::string> MenuBarTexts(HWND window) {
    std::vector<std::string> texts;
    HMENU menu = GetMenu(window);
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

namespace {

// The item is a position or a command number, depending on byPosition. If the lookup fails, the
// state is returned as it was first constructed.
MenuItemState ReadMenuItem(HMENU menu, UINT item, BOOL byPosition) {
    MenuItemState state;
    char text[256] = "";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_FTYPE;
    info.dwTypeData = text;
    // On the way in this is the size of the buffer; a longer text is cut to fit.
    info.cch = sizeof text;
    if (!GetMenuItemInfoA(menu, item, byPosition, &info)) return state;
    state.text = text;
    state.id = info.wID;
    state.grayed = (info.fState & MFS_GRAYED) != 0;
    state.checked = (info.fState & MFS_CHECKED) != 0;
    state.separator = (info.fType & MFT_SEPARATOR) != 0;
    return state;
}

}  // namespace

// The index is the position in the menu bar, counted from 0, and the items come in menu order.
std::vector<MenuItemState> MenuItems(HWND window, int index) {
    std::vector<MenuItemState> items;
    HMENU popup = GetSubMenu(GetMenu(window), index);
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) items.push_back(ReadMenuItem(popup, static_cast<UINT>(i), TRUE));
    return items;
}

// A search by command number also goes through the submenus, so the menu bar is enough as a
// starting point.
MenuItemState MenuItem(HWND window, UINT id) { return ReadMenuItem(GetMenu(window), id, FALSE); }

// "/tmp/a.bmp" becomes "Z:\tmp\a.bmp", as Wine shows the root of the Unix file system as drive Z.
// A path such as "Z:/tmp/a.bmp" only has its slashes turned.
std::string WindowsPath(const std::string& unixPath) {
    // Paths that already name a drive (CorpusFile gives "Z:/...") keep it.
    std::string path = (unixPath.size() > 1 && unixPath[1] == ':') ? unixPath : "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

bool SaveScreenBitmap(const std::string& windowsPath) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height stores the rows from the bottom up, the usual order in a bitmap file, so
    // the bits can be written out as they are.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        // GDI may still hold drawing calls back. They have to be carried out before the bits are
        // read straight from memory.
        GdiFlush();
        // Rows are filled up to a multiple of four bytes: a width of 583 needs 1749 bytes and
        // takes 1752.
        const DWORD rowBytes = static_cast<DWORD>((width * 3 + 3) & ~3);
        const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
        ::BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;
        // The pixels start right after the two headers, 14 + 40 = 54 bytes into the file.
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + imageBytes;
        if (FILE* out = std::fopen(windowsPath.c_str(), "wb")) {
            ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                 std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                 std::fwrite(bits, imageBytes, 1, out) == 1;
            // The file is closed even after a failed write. A failing close counts as a failure
            // too, because the last buffered bytes are written then.
            ok = std::fclose(out) == 0 && ok;
        }
        // A bitmap that is still selected into a device context cannot be deleted, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Saves the whole screen, not just the dialog, and only if the environment variable names a
// folder; otherwise it does nothing.
void SaveShotIfAsked(const UiSession& session, HWND dialog, const std::string& name) {
    const char* folder = std::getenv("TARNWELL_UI_SHOTS");
    if (folder == nullptr) return;
    session.RunOnUiThread([&] {
        // RDW_UPDATENOW makes the windows paint before the call returns, so the picture is not
        // taken with a repaint still waiting.
        const UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW;
        RedrawWindow(session.mainWindow(), nullptr, nullptr, flags);
        if (dialog != nullptr) RedrawWindow(dialog, nullptr, nullptr, flags);
    });
    GdiFlush();
    Sleep(300);  // let the X server show what was drawn
    SaveScreenBitmap(std::string(folder) + "\\" + name);
}

// An ASSERT in here ends only this helper, not the calling test, and the picture may be added
// after the dialog has gone. Callers therefore wait for the picture count themselves.
void OpenThroughFileDialog(UiSession& session, const std::string& windowsPath) {
    session.PostCommand(IDM_OPEN);
    HWND open = WaitForWindow("Open");
    ASSERT_NE(open, nullptr) << "the open dialog did not appear";
    ASSERT_TRUE(AnswerFileDialog(open, windowsPath));
    ASSERT_TRUE(WaitForWindowGone(open));
}

// Adds a picture without the file dialog. The call returns after AddPicture has run on the
// user-interface thread.
void AddPictureOnUiThread(const UiSession& session, const std::string& windowsPath) {
    session.RunOnUiThread([&] { ui::App().pictures.AddPicture(windowsPath.c_str()); });
}

// Steps through the direct children of the class one after another, since several can share a
// class and only the id tells them apart. Returns null if none has it.
HWND ChildOfClass(HWND parent, int id, const char* className) {
    for (HWND child = FindWindowExA(parent, nullptr, className, nullptr); child != nullptr;
         child = FindWindowExA(parent, child, className, nullptr)) {
        if (GetDlgCtrlID(child) == id) return child;
    }
    return nullptr;
}

// The ways to leave a dialog without accepting it. The Escape action keeps a reference to the
// session, so the returned list must not be used after the session has ended.
std::vector<DialogAction> LeavingWithoutOk(const UiSession& session) {
    return {
        {"Cancel", [](HWND dialog) { PressButton(dialog, IDCANCEL); }},
        {"Escape", [&session](HWND) { session.PressKeys({VK_ESCAPE}); }},
        {"close box", [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
}

// Looks up each command by its number, so the check does not depend on where an item stands in the
// menus. The number in a failure message names the item.
void ExpectPictureCommandsGrayed(HWND window) {
    for (UINT id : {IDM_CLOSE, IDM_ENCODE_PICTURE, IDM_DISPLAY_RECTANGLES, IDM_IMAGE_INFORMATION, IDM_SWAP_RGB}) {
        EXPECT_TRUE(MenuItem(window, id).grayed) << id;
    }
}

// Compares the height and the face name, not the handle, since a font made from the same metrics
// has a handle of its own. The height is what follows the DPI. A null font, or a failed query,
// gives false.
bool IsSystemMessageFont(HFONT font) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTA used{};
    if (font == nullptr || !SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) ||
        GetObjectA(font, sizeof used, &used) == 0) {
        return false;
    }
    return used.lfHeight == metrics.lfMessageFont.lfHeight &&
           std::string(used.lfFaceName) == std::string(metrics.lfMessageFont.lfFaceName);
}

}  // namespace tarnwell::test
