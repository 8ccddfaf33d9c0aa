/*
 * Runs the main window: the start-up steps register its class, create it and show it, then the
 * message loop feeds a window procedure that hands messages on to small handlers. The handlers
 * keep no state of their own. They share the App() record, which holds the window handles, the
 * sizes, the picture list and the held drops. App().instance must be set before the class is
 * registered, and the class registered before the window is created.
 */
#include "ui/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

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
#include "workspace/shell_geometry.h"

namespace tarnwell::ui {

namespace {

constexpr char kClassName[] = "WINCLASS1";
constexpr char kTitle[] = TARNWELL_PRODUCT_NAME;
constexpr UINT kOpenHeldDrops = WM_APP + 1;

// LoadCursorA returns a shared handle, so asking again on each mouse move creates nothing new, and
// the cursor must not be destroyed.
HCURSOR PointingCursor() { return LoadCursorA(App().instance, MAKEINTRESOURCEA(IDC_CURSOR_HAND)); }
HCURSOR GrabbingCursor() { return LoadCursorA(App().instance, MAKEINTRESOURCEA(IDC_CURSOR_GRAB)); }

// Mouse positions: low and high word of lParam, each unsigned 16-bit.
int MouseX(LPARAM lParam) { return static_cast<int>(LOWORD(lParam)); }
int MouseY(LPARAM lParam) { return static_cast<int>(HIWORD(lParam)); }

// Owned by the main window, the box disables it while open, and WindowBusy() then keeps dropped
// files waiting.
void ShowInformation(const std::string& text, const char* caption) {
    MessageBoxA(App().mainWindow, text.c_str(), caption, MB_OK | MB_ICONINFORMATION);
}

INT_PTR ShowAboutDialog() {
    return DialogBoxParamA(App().instance, MAKEINTRESOURCEA(IDD_ABOUT), App().mainWindow, AboutDialogProc, 0);
}

// The tab strip must exist when creation ends, because the first WM_SIZE follows and OnSize moves
// it. Without DragAcceptFiles no WM_DROPFILES would arrive.
LRESULT OnCreate(HWND window) {
    App().tabControl = CreateTabStrip(window);
    GetSystemInfo(&App().systemInfo);
    DragAcceptFiles(window, TRUE);
    return 0;
}

// lParam carries the client size, which replaces the nominal outer size CreateMainWindow stored.
// PlaceDialog later reads these two fields. The tab control is stretched over the whole client
// area, and the pictures follow.
void OnSize(LPARAM lParam) {
    const int width = LOWORD(lParam);
    const int height = HIWORD(lParam);
    App().mainHeight = height;
    App().mainWidth = width;
    SetWindowPos(App().tabControl, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    App().pictures.ResizeView(width, height);
}

// The empty BeginPaint and EndPaint pair marks the window as painted; without it Windows would
// keep sending WM_PAINT. The picture is drawn afterwards, outside the pair, so its drawing is not
// clipped to the update region.
void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    App().pictures.SelectCurrentPicture();
}

void OnNotify(LPARAM lParam) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->code != static_cast<UINT>(TCN_SELCHANGE)) return;
    const int index = static_cast<int>(SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0));
    // TCM_GETCURSEL gives -1 when no tab is selected.
    if (index < 0) return;
    App().pictures.OnTabChanged(index);
}

// Encode Picture: the dialog reads the picture's rate curve, so its worker
// must have ended first; a picture without a worker opens the dialog at once.
void OnEncodePicture() {
    Picture* picture = App().pictures.CurrentPicture();
    if (picture == nullptr) return;
    picture->WaitForWorker();
    ShowEncodeDialog(App().mainWindow, App().pictures, *picture);
}

void OnImageInformation() {
    const Picture* picture = App().pictures.CurrentPicture();
    if (picture == nullptr) return;
    ShowInformation(ImageInformationText(picture->path, picture->infoHeader), "Image Information");
}

void OnSwapRedBlue() {
    Picture* picture = App().pictures.CurrentPicture();
    if (picture == nullptr) return;
    picture->SwapRedBlue();
    App().pictures.SelectCurrentPicture();
}

void OnSystemInformation() {
    ShowInformation(SystemInformationText(App().systemInfo.dwNumberOfProcessors, App().systemInfo.wProcessorLevel,
                                          App().systemInfo.wProcessorRevision, GetSystemMetrics(SM_CXSCREEN),
                                          GetSystemMetrics(SM_CYSCREEN)),
                    "System Information");
}

// A null verb asks the shell for the default action, which for a web address opens the browser.
void OnWebSite() { ShellExecuteA(nullptr, nullptr, TARNWELL_HOME_PAGE, nullptr, nullptr, SW_SHOWNORMAL); }

// Menu items and accelerators both end here. They differ only in the high word of wParam (0 for a
// menu, 1 for an accelerator), which the caller has cut off, so one case serves both.
void OnCommand(int id) {
    PictureList& list = App().pictures;
    switch (id) {
    case IDM_OPEN: list.OpenPicture(); break;
    case IDM_CLOSE: list.CloseCurrentPicture(); break;
    // Leads to WM_DESTROY, whose PostQuitMessage ends the message loop.
    case IDM_EXIT: DestroyWindow(App().mainWindow); break;
    case IDM_ENCODE_PICTURE: OnEncodePicture(); break;
    case IDM_DISPLAY_RECTANGLES: list.ToggleRectangles(true); break;
    case IDM_IMAGE_INFORMATION: OnImageInformation(); break;
    case IDM_SWAP_RGB: OnSwapRedBlue(); break;
    case IDM_OPTIONS: ShowOptionsDialog(App().mainWindow, list); break;
    case IDM_SYSTEM_INFORMATION: OnSystemInformation(); break;
    case IDM_WEB_SITE: OnWebSite(); break;
    case IDM_ABOUT: ShowAboutDialog(); break;
    default: break;
    }
}

// Opening a picture makes it current, and a dialog open over the window works
// on the current picture: while a modal dialog, a message box or the splash
// holds the window (it is disabled then), dropped files wait.
bool WindowBusy() { return App().splashDialog != nullptr || !IsWindowEnabled(App().mainWindow); }

// Files dropped on the window open as if chosen in File, Open, in order.
void OnDropFiles(HDROP drop) {
    // The paths are taken out as strings first, since DragFinish frees the memory behind the
    // handle.
    std::vector<std::string> files = DroppedFiles(drop);
    DragFinish(drop);
    OpenPictureFiles(App().heldDrops.Offer(std::move(files), WindowBusy()));
}

// The window is enabled again as a dialog ends; the held files open once
// that dialog has gone, from the message loop.
void OnEnable(HWND window, bool enabled) {
    if (enabled && !App().heldDrops.empty()) PostMessageA(window, kOpenHeldDrops, 0, 0);
}

void OnOpenHeldDrops() {
    // Another dialog may have opened between the post and this call. The files then stay held, and
    // the WM_ENABLE at that dialog's end posts the message again.
    if (!WindowBusy()) OpenPictureFiles(App().heldDrops.Release());
}

void OnMouseMove(WPARAM wParam, LPARAM lParam) {
    if (wParam & MK_LBUTTON) {
        // Before each mouse move, the default handling of WM_SETCURSOR puts the class's pointing
        // cursor back, so the grabbing one has to be set every time.
        SetCursor(GrabbingCursor());
        App().pictures.DragTo(MouseX(lParam), MouseY(lParam));
        App().pictures.SelectCurrentPicture();
    } else {
        SetCursor(PointingCursor());
    }
}

void OnLeftButtonDown(LPARAM lParam) {
    App().pictures.dragX = MouseX(lParam);
    App().pictures.dragY = MouseY(lParam);
    SetCursor(GrabbingCursor());
}

// -1 marks that no drag is under way. It cannot be mistaken for a position, because MouseX and
// MouseY yield 0 to 65535.
void OnLeftButtonUp() {
    App().pictures.dragX = -1;
    App().pictures.dragY = -1;
    SetCursor(PointingCursor());
}

}  // namespace

// Cases that break still reach DefWindowProcA after their handler; those that return end the
// message here. WM_CLOSE has no case: the default handling destroys the window, so closing it
// takes the same way out as Exit.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_DESTROY:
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

bool RegisterCommonControls() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    return InitCommonControlsEx(&controls) != FALSE;
}

bool RegisterMainWindowClass() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // The two redraw styles invalidate the whole client area on a change of width or height, so
    // OnPaint follows a resize.
    windowClass.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = App().instance;
    windowClass.hIcon = LoadIconA(App().instance, MAKEINTRESOURCEA(IDI_TARNWELL));
    windowClass.hIconSm = LoadIconA(App().instance, MAKEINTRESOURCEA(IDI_SMALL));
    windowClass.hCursor = PointingCursor();
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // CreateMainWindow passes a null menu, so the window takes this one from its class.
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDM_MAINMENU);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExA(&windowClass) != 0;
}

HWND CreateMainWindow() {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const ScreenRect nominal = NominalWindowRect(screenWidth, screenHeight);
    // Stored before the window is created: the WM_SIZE sent during creation overwrites both with
    // the client size, and storing them afterwards would undo that.
    App().mainWidth = nominal.width;
    App().mainHeight = nominal.height;
    return CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nominal.x, nominal.y,
                           nominal.width, nominal.height, nullptr, nullptr, App().instance, nullptr);
}

HACCEL LoadMainAccelerators() { return LoadAcceleratorsA(App().instance, MAKEINTRESOURCEA(IDA_MAINACCEL)); }

void ShowMainWindow(HWND window, int showCommand) {
    ShowWindow(window, showCommand);
    // UpdateWindow sends WM_PAINT straight to the procedure, so the first paint runs before
    // App().mainWindow is set below; OnPaint uses the handle it is passed.
    UpdateWindow(window);
    App().mainWindow = window;
}

int RunMessageLoop(HACCEL accelerators) {
    MSG message{};
    // GetMessage returns -1 on an error; ending there beats spinning forever.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // A key that matches is sent to the main window as WM_COMMAND at once. Dispatching it as
        // well would also deliver it as an ordinary key press.
        if (!TranslateAcceleratorA(App().mainWindow, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace tarnwell::ui
