/*
 * Runs the main window: registers its class, creates it, turns its messages into calls on the
 * application record's picture list, and pumps the message loop. WinMain calls the free functions
 * in order: common controls, class, window, show, then the loop. A message goes from
 * MainWindowProc to HandleMessage, which picks a handler; menu and accelerator commands go on to
 * OnCommand. The handlers keep their state in the shared application record, where the dialogs and
 * the display code find the same window handle and picture list. Dropped files take a detour:
 * while the window is busy they are held, and a posted message opens them later.
 */
#include "ui/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "picture/image_information.h"
#include "resources/resource.h"
#include "resources/version.h"
#include "ui/about_dialog.h"
#include "ui/app.h"
#include "ui/encode_dialog.h"
#include "ui/options_dialog.h"
#include "ui/shell_files.h"
#include "ui/splash_dialog.h"
#include "ui/tab_strip.h"
#include "ui/window_state.h"
#include "workspace/shell_geometry.h"

namespace tarnwell::ui {

namespace {

constexpr char kClassName[] = "WINCLASS1";
constexpr char kTitle[] = TARNWELL_PRODUCT_NAME;
// A private message the window posts to itself; OnEnable sends it off and OnOpenHeldDrops answers
// it.
constexpr UINT kOpenHeldDrops = WM_APP + 1;

HCURSOR PointingCursor() { return LoadCursorA(App().instance, MAKEINTRESOURCEA(IDC_CURSOR_HAND)); }
HCURSOR GrabbingCursor() { return LoadCursorA(App().instance, MAKEINTRESOURCEA(IDC_CURSOR_GRAB)); }

// Mouse positions: low and high word of lParam, each unsigned 16-bit.
int MouseX(LPARAM lParam) { return static_cast<int>(LOWORD(lParam)); }
int MouseY(LPARAM lParam) { return static_cast<int>(HIWORD(lParam)); }

// The main window's state: the application record it works on, for the
// window's life. Its procedure, MainWindowProc, hands every message to
// HandleMessage (ui/window_state.h).
class MainWindow {
public:
    explicit MainWindow(Application& app) : app_(app) {}
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT OnCreate(HWND window);
    void OnSize(LPARAM lParam);
    void OnPaint(HWND window);
    void OnNotify(LPARAM lParam);
    void OnCommand(int id);
    void OnEncodePicture();
    void OnImageInformation();
    void OnSwapRedBlue();
    void OnSystemInformation();
    void OnSwitchTab(int step);
    bool WindowBusy() const;
    void OnDropFiles(HDROP drop);
    void OnEnable(HWND window, bool enabled);
    void OnOpenHeldDrops();
    void OnMouseMove(WPARAM wParam, LPARAM lParam);
    void OnLeftButtonDown(LPARAM lParam);
    void OnLeftButtonUp();
    void ShowInformation(const std::string& text, const char* caption) const;

    Application& app_;
};

// The box is modal to the main window and disables it while open, so WindowBusy is true for drops
// made meanwhile.
void MainWindow::ShowInformation(const std::string& text, const char* caption) const {
    MessageBoxA(app_.mainWindow, text.c_str(), caption, MB_OK | MB_ICONINFORMATION);
}

// Runs inside the window's creation, before ShowMainWindow has stored the handle in the record, so
// it must use its parameter and not app_.mainWindow. The tab control has to be made here because
// WM_SIZE follows WM_CREATE and OnSize moves that control.
LRESULT MainWindow::OnCreate(HWND window) {
    app_.tabControl = CreateTabStrip(window);
    GetSystemInfo(&app_.systemInfo);
    DragAcceptFiles(window, TRUE);
    return 0;
}

// The sizes are those of the client area and replace the outer frame's nominal size that
// CreateMainWindow stored. The tab control is stretched over the whole client area before the
// picture view is given the same width and height.
void MainWindow::OnSize(LPARAM lParam) {
    const int width = LOWORD(lParam);
    const int height = HIWORD(lParam);
    app_.mainHeight = height;
    app_.mainWidth = width;
    SetWindowPos(app_.tabControl, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    app_.pictures.ResizeView(width, height);
}

void MainWindow::OnPaint(HWND window) {
    PAINTSTRUCT paint;
    // The BeginPaint and EndPaint pair draws nothing itself but erases the background where needed
    // and validates the update region; without it Windows would keep sending WM_PAINT. The picture
    // is selected after EndPaint, so that it comes after the black background.
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    app_.pictures.SelectCurrentPicture();
}

void MainWindow::OnNotify(LPARAM lParam) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // TCN_SELCHANGE is a negative constant while the header's code is unsigned, hence the cast.
    if (header == nullptr || header->code != static_cast<UINT>(TCN_SELCHANGE)) return;
    const int index = static_cast<int>(SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0));
    // The tab control answers -1 when no tab is selected.
    if (index < 0) return;
    app_.pictures.OnTabChanged(index);
}

// Encode Picture: the dialog reads the picture's rate curve, so its worker
// must have ended first; a picture without a worker opens the dialog at once.
void MainWindow::OnEncodePicture() {
    Picture* picture = app_.pictures.CurrentPicture();
    if (picture == nullptr) return;
    picture->WaitForWorker();
    ShowEncodeDialog(app_.mainWindow, app_.pictures, *picture);
}

void MainWindow::OnImageInformation() {
    const Picture* picture = app_.pictures.CurrentPicture();
    if (picture == nullptr) return;
    ShowInformation(ImageInformationText(picture->path, picture->infoHeader), "Image Information");
}

void MainWindow::OnSwapRedBlue() {
    Picture* picture = app_.pictures.CurrentPicture();
    if (picture == nullptr) return;
    picture->SwapRedBlue();
    app_.pictures.SelectCurrentPicture();
}

void MainWindow::OnSystemInformation() {
    // The processor values were read once in OnCreate; the screen size is asked for afresh, so a
    // changed display mode shows.
    ShowInformation(SystemInformationText(app_.systemInfo.dwNumberOfProcessors, app_.systemInfo.wProcessorLevel,
                                          app_.systemInfo.wProcessorRevision, GetSystemMetrics(SM_CXSCREEN),
                                          GetSystemMetrics(SM_CYSCREEN)),
                    "System Information");
}

// Ctrl+Tab and Ctrl+PgDn (step 1), Ctrl+Shift+Tab and Ctrl+PgUp (step -1):
// the next or previous tab, from the last round to the first and back. The
// tab control is moved as a click moves it, so the tab-change sequence runs.
void MainWindow::OnSwitchTab(int step) {
    const int count = static_cast<int>(app_.pictures.tabs.size());
    const int next = SwitchedTabIndex(app_.pictures.current, count, step);
    // With a single tab the step leads back to the same index, and nothing is switched.
    if (next != app_.pictures.current) app_.host.SetCurrentTab(next);
}

void OnWebSite() { ShellExecuteA(nullptr, nullptr, TARNWELL_HOME_PAGE, nullptr, nullptr, SW_SHOWNORMAL); }

INT_PTR ShowAboutDialog() {
    return DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_ABOUT), App().mainWindow, AboutDialogProc, 0);
}

void MainWindow::OnCommand(int id) {
    PictureList& list = app_.pictures;
    switch (id) {
    case IDM_OPEN: list.OpenPicture(); break;
    case IDM_CLOSE: list.CloseCurrentPicture(); break;
    // DestroyWindow sends WM_DESTROY before it returns, so the quit message is already posted when
    // this command ends.
    case IDM_EXIT: DestroyWindow(app_.mainWindow); break;
    case IDM_ENCODE_PICTURE: OnEncodePicture(); break;
    case IDM_DISPLAY_RECTANGLES: list.ToggleRectangles(true); break;
    case IDM_IMAGE_INFORMATION: OnImageInformation(); break;
    case IDM_SWAP_RGB: OnSwapRedBlue(); break;
    case IDM_OPTIONS: ShowOptionsDialog(app_.mainWindow, list); break;
    case IDM_SYSTEM_INFORMATION: OnSystemInformation(); break;
    case IDM_WEB_SITE: OnWebSite(); break;
    case IDM_ABOUT: ShowAboutDialog(); break;
    case IDM_NEXT_TAB: OnSwitchTab(1); break;
    case IDM_PREVIOUS_TAB: OnSwitchTab(-1); break;
    default: break;
    }
}

// Opening a picture makes it current, and a dialog open over the window works
// on the current picture: while a modal dialog, a message box or the splash
// holds the window (it is disabled then), dropped files wait.
bool MainWindow::WindowBusy() const { return app_.splashDialog != nullptr || !IsWindowEnabled(app_.mainWindow); }

// Files dropped on the window open as if chosen in File, Open, in order.
void MainWindow::OnDropFiles(HDROP drop) {
    // The names must be read out before DragFinish, which frees the memory behind the drop handle.
    std::vector<std::string> files = DroppedFiles(drop);
    DragFinish(drop);
    OpenPictureFiles(app_.heldDrops.Offer(std::move(files), WindowBusy()));
}

// The window is enabled again as a dialog ends; the held files open once
// that dialog has gone, from the message loop.
void MainWindow::OnEnable(HWND window, bool enabled) {
    if (enabled && !app_.heldDrops.empty()) PostMessageA(window, kOpenHeldDrops, 0, 0);
}

void MainWindow::OnOpenHeldDrops() {
    // Asked again because another dialog may have opened between the post and this message. The
    // files then stay held, and the next WM_ENABLE that enables the window posts again.
    if (!WindowBusy()) OpenPictureFiles(app_.heldDrops.Release());
}

void MainWindow::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // Whether a drag is under way is read from the button flag in the message, not from dragX and
    // dragY.
    if (wParam & MK_LBUTTON) {
        // Set again on each move: WM_SETCURSOR goes to DefWindowProcA, which puts back the class's
        // pointing cursor as the mouse moves.
        SetCursor(GrabbingCursor());
        app_.pictures.DragTo(MouseX(lParam), MouseY(lParam));
        app_.pictures.SelectCurrentPicture();
    } else {
        SetCursor(PointingCursor());
    }
}

void MainWindow::OnLeftButtonDown(LPARAM lParam) {
    app_.pictures.dragX = MouseX(lParam);
    app_.pictures.dragY = MouseY(lParam);
    SetCursor(GrabbingCursor());
}

void MainWindow::OnLeftButtonUp() {
    // -1 cannot be mistaken for a position, since MouseX and MouseY give 0 to 65535.
    app_.pictures.dragX = -1;
    app_.pictures.dragY = -1;
    SetCursor(PointingCursor());
}

// A case that returns has dealt with its message completely; one that breaks lets DefWindowProcA
// see it as well, after the handler has run.
LRESULT MainWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_DESTROY:
        // Makes GetMessageA return 0, which ends RunMessageLoop with exit code 0.
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        OnSize(lParam);
        break;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_NOTIFY:
        OnNotify(lParam);
        break;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        break;
    case WM_TIMER:
        if (wParam == kSplashTimerId) OnSplashTimer();
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_ENABLE:
        OnEnable(window, wParam != FALSE);
        return 0;
    case kOpenHeldDrops:
        OnOpenHeldDrops();
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(lParam);
        break;
    case WM_LBUTTONUP:
        OnLeftButtonUp();
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProcOf<MainWindow>(window, message, wParam, lParam);
}

bool RegisterCommonControls() {
    // The tab class serves the tab strip, the bar classes the Encode dialog's trackbar and status
    // bar, and the up-down class its size edit.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    return InitCommonControlsEx(&controls) != FALSE;
}

bool RegisterMainWindowClass() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // CS_OWNDC is relied on by GdiDisplay, which leaves a picture's palette selected in this
    // window's device context between calls; a context from the shared cache would not keep it.
    // The two redraw styles repaint the whole client area when its width or height changes.
    windowClass.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = App().instance;
    windowClass.hIcon = LoadIconA(App().instance, MAKEINTRESOURCEA(IDI_TARNWELL));
    windowClass.hIconSm = LoadIconA(App().instance, MAKEINTRESOURCEA(IDI_SMALL));
    windowClass.hCursor = PointingCursor();
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDM_MAINMENU);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExA(&windowClass) != 0;
}

HWND CreateMainWindow() {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const ScreenRect nominal = NominalWindowRect(screenWidth, screenHeight);
    // Stored before the window is made, so that a size is on record during creation; the first
    // WM_SIZE overwrites it.
    App().mainWidth = nominal.width;
    App().mainHeight = nominal.height;
    // A RECT holds edges, not a size: x 100 and width 800 give a right edge of 900.
    const RECT frame{nominal.x, nominal.y, nominal.x + nominal.width, nominal.y + nominal.height};
    return CreateWindowWithState(std::make_unique<MainWindow>(App()), 0, kClassName, kTitle,
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, frame, nullptr, App().instance);
}

HACCEL LoadMainAccelerators() { return LoadAcceleratorsA(App().instance, MAKEINTRESOURCEA(IDA_MAINACCEL)); }

void ShowMainWindow(HWND window, int showCommand) {
    ShowWindow(window, showCommand);
    // UpdateWindow sends WM_PAINT straight to the procedure, past the queue, so the window is
    // painted before the splash and the command line's pictures. The handle is recorded after
    // that, so handlers that run during creation and this first paint cannot count on
    // app_.mainWindow.
    UpdateWindow(window);
    App().mainWindow = window;
}

int RunMessageLoop(HACCEL accelerators) {
    MSG message{};
    // GetMessage returns -1 on an error; ending there beats spinning forever.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // A translated key has already been sent to the main window as WM_COMMAND, so dispatching
        // it too would handle it twice. Modal dialogs run their own loop, where these accelerators
        // do not apply.
        if (!TranslateAcceleratorA(App().mainWindow, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace tarnwell::ui
