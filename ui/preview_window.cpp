#include "ui/preview_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "picture/jpeg_reader.h"
#include "resources/resource.h"
#include "ui/app.h"
#include "ui/scoped_win.h"
#include "ui/window_state.h"
#include "workspace/encode_prediction.h"
#include "workspace/shell_geometry.h"
#include "workspace/view_geometry.h"

namespace tarnwell::ui {

namespace {

// What one preview window shows: the decoded JPEG with the bitmap header that
// describes it to GDI (a grey colour table for one byte per pixel), the
// original picture, which of the two is shown, and the pan. The window owns
// it (ui/window_state.h) and hands it every message.
struct PreviewState {
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const Picture* picture = nullptr;
    DecodedImage jpeg;                // bottom-up rows without fill bytes
    std::unique_ptr<uint8_t[]> paddedRows;  // the same rows padded to whole DWORDs, when they need it
    const uint8_t* rows = nullptr;          // what StretchDIBits reads: the image's pixels or paddedRows
    std::vector<uint8_t> jpegInfo;  // BITMAPINFOHEADER and 256 RGBQUADs
    std::string title;
    bool showOriginal = false;
    int scrollX = 0;
    int scrollY = 0;
    int dragX = -1;  // the drag's anchor; -1 while no drag is under way
    int dragY = -1;
};

// Mouse positions, signed: with the mouse captured they can lie left of or
// above the client area.
int MouseX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int MouseY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// StretchDIBits reads rows of whole DWORDs, the reader gives them without
// fill bytes. The window previews only squares whose side is a multiple of 8,
// whose rows are aligned already; a picture of any other width is copied into
// padded rows rather than shown sheared. False when there is no memory for them.
bool AlignRowsForGdi(PreviewState* state) {
    const DecodedImage& jpeg = state->jpeg;
    const size_t rowBytes = jpeg.RowBytes();
    if (rowBytes % 4 == 0) {
        state->rows = jpeg.pixels.get();
        return true;
    }
    const size_t stride = (rowBytes + 3) / 4 * 4;
    state->paddedRows.reset(new (std::nothrow) uint8_t[stride * static_cast<size_t>(jpeg.height)]());
    if (state->paddedRows == nullptr) return false;
    for (int32_t row = 0; row < jpeg.height; ++row) {
        std::memcpy(state->paddedRows.get() + static_cast<size_t>(row) * stride,
                    jpeg.pixels.get() + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    state->rows = state->paddedRows.get();
    return true;
}

std::vector<uint8_t> DescribeDecoded(const DecodedImage& jpeg) {
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = jpeg.width;
    header->biHeight = jpeg.height;  // bottom-up, as the reader gives it
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(jpeg.components * 8);
    header->biCompression = BI_RGB;
    if (jpeg.components == 1) {
        header->biClrUsed = 256;
        auto* colours = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<BYTE>(i);
            colours[i] = RGBQUAD{level, level, level, 0};
        }
    }
    return info;
}

Extent ClientExtent(HWND window) {
    RECT rc{};
    GetClientRect(window, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

void PaintOriginal(HDC dc, const PreviewState& state, Extent client) {
    if (state.picture->deviceBitmap == nullptr) return;
    ScopedMemoryDC source(dc);
    if (source.get() == nullptr) return;
    ScopedSelectObject selected(source.get(), static_cast<HBITMAP>(state.picture->deviceBitmap));
    BitBlt(dc, 0, 0, client.width, client.height, source.get(), state.scrollX, state.scrollY, SRCCOPY);
}

void PaintJpeg(HDC dc, const PreviewState& state, Extent client) {
    const int width = std::min(client.width, state.jpeg.width - state.scrollX);
    const int height = std::min(client.height, state.jpeg.height - state.scrollY);
    if (width <= 0 || height <= 0) return;
    // A bottom-up bitmap's source rectangle is counted from its last row.
    const int fromBottom = state.jpeg.height - state.scrollY - height;
    StretchDIBits(dc, 0, 0, width, height, state.scrollX, fromBottom, width, height, state.rows,
                  reinterpret_cast<const BITMAPINFO*>(state.jpegInfo.data()), DIB_RGB_COLORS, SRCCOPY);
}

void OnPaint(HWND window, const PreviewState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const Extent client = ClientExtent(window);
    FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (state.showOriginal) {
        PaintOriginal(dc, state, client);
    } else {
        PaintJpeg(dc, state, client);
    }
    EndPaint(window, &paint);
}

// The title as it reads while the original is shown: the longer of the two.
std::string OriginalTitle(const std::string& title) { return title + " - original"; }

// The title says which of the two is shown.
void ShowTitle(HWND window, const PreviewState& state) {
    const std::string title = state.showOriginal ? OriginalTitle(state.title) : state.title;
    SetWindowTextA(window, title.c_str());
}

void Pan(HWND window, PreviewState& state, int x, int y) {
    const Extent client = ClientExtent(window);
    state.scrollX = PanAxis(state.scrollX, state.dragX, x, client.width, state.jpeg.width);
    state.scrollY = PanAxis(state.scrollY, state.dragY, y, client.height, state.jpeg.height);
    state.dragX = x;
    state.dragY = y;
    InvalidateRect(window, nullptr, FALSE);
}

// An arrow key moves the view a line, Page Up and Page Down a page, the way
// the picture would scroll; other keys move nothing.
void PanByKey(HWND window, PreviewState& state, WPARAM key) {
    const Extent client = ClientExtent(window);
    int dx = 0, dy = 0;
    switch (key) {
    case VK_LEFT: dx = -kPanLineStep; break;
    case VK_RIGHT: dx = kPanLineStep; break;
    case VK_UP: dy = -kPanLineStep; break;
    case VK_DOWN: dy = kPanLineStep; break;
    case VK_PRIOR: dy = -PanPageStep(client.height); break;
    case VK_NEXT: dy = PanPageStep(client.height); break;
    default: return;
    }
    state.scrollX = PanAxisBy(state.scrollX, dx, client.width, state.jpeg.width);
    state.scrollY = PanAxisBy(state.scrollY, dy, client.height, state.jpeg.height);
    InvalidateRect(window, nullptr, FALSE);
}

// A resize keeps the origin inside the picture.
void KeepOriginInside(HWND window, PreviewState& state) {
    const Extent client = ClientExtent(window);
    state.scrollX = PanAxisBy(state.scrollX, 0, client.width, state.jpeg.width);
    state.scrollY = PanAxisBy(state.scrollY, 0, client.height, state.jpeg.height);
}

HCURSOR PointingCursor() { return LoadCursorA(App().instance, MAKEINTRESOURCEA(IDC_CURSOR_HAND)); }
HCURSOR GrabbingCursor() { return LoadCursorA(App().instance, MAKEINTRESOURCEA(IDC_CURSOR_GRAB)); }

void OnKeyDown(HWND window, PreviewState& state, WPARAM key) {
    if (key == VK_SPACE) {
        state.showOriginal = !state.showOriginal;
        ShowTitle(window, state);
        InvalidateRect(window, nullptr, FALSE);
    } else if (key == VK_ESCAPE) {
        DestroyWindow(window);
    } else {
        PanByKey(window, state, key);
    }
}

void OnLeftButtonDown(HWND window, PreviewState& state, LPARAM lParam) {
    state.dragX = MouseX(lParam);
    state.dragY = MouseY(lParam);
    SetCapture(window);
    SetCursor(GrabbingCursor());
}

void OnMouseMove(HWND window, PreviewState& state, WPARAM wParam, LPARAM lParam) {
    if ((wParam & MK_LBUTTON) != 0 && state.dragX >= 0) {
        SetCursor(GrabbingCursor());
        Pan(window, state, MouseX(lParam), MouseY(lParam));
    } else {
        SetCursor(PointingCursor());
    }
}

void OnLeftButtonUp(PreviewState& state) {
    state.dragX = -1;
    state.dragY = -1;
    ReleaseCapture();
    SetCursor(PointingCursor());
}

LRESULT PreviewState::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        OnPaint(window, *this);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint fills what the picture leaves
    case WM_SIZE:
        KeepOriginInside(window, *this);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(window, *this, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(window, *this, lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(window, *this, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        OnLeftButtonUp(*this);
        return 0;
    case WM_DESTROY:
        if (App().previewWindow == window) App().previewWindow = nullptr;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool RegisterPreviewClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcOf<PreviewState>;
    windowClass.hInstance = App().instance;
    windowClass.hIcon = LoadIconA(App().instance, MAKEINTRESOURCEA(IDI_TARNWELL));
    windowClass.hIconSm = LoadIconA(App().instance, MAKEINTRESOURCEA(IDI_SMALL));
    windowClass.hCursor = PointingCursor();
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kPreviewClassName;
    registered = RegisterClassExA(&windowClass) != 0;
    return registered;
}

// The width the caption needs to show `title` whole: the text in the caption
// font, with the small icon at its left, the three buttons at its right and
// a little room between them.
int CaptionWidthFor(const std::string& title) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
    const ScopedGdiObj<HFONT> font(CreateFontIndirectA(&metrics.lfCaptionFont));
    const ScopedGetDC screen(nullptr);
    if (font.get() == nullptr || screen.get() == nullptr) return 0;
    const ScopedSelectObject selected(screen.get(), font.get());
    SIZE text{};
    if (!GetTextExtentPoint32A(screen.get(), title.c_str(), static_cast<int>(title.size()), &text)) return 0;
    constexpr int kRoom = 16;  // between the icon, the text and the buttons
    return text.cx + GetSystemMetrics(SM_CXSMICON) + 3 * metrics.iCaptionWidth + kRoom;
}

// The outer rectangle for a client area showing the whole picture, wide
// enough for the title, held to four fifths of the screen and centred on it.
RECT PreviewFrame(int width, int height, DWORD style, const std::string& title) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int borders = (frame.right - frame.left) - width;
    const ScreenRect placed =
        PreviewWindowRect(frame.right - frame.left, frame.bottom - frame.top, CaptionWidthFor(title) + borders,
                          GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return RECT{placed.x, placed.y, placed.x + placed.width, placed.y + placed.height};
}

}  // namespace

bool ShowPreviewWindow(HWND owner, const Picture& picture, int quality, const std::vector<uint8_t>& file) {
    auto state = std::make_unique<PreviewState>();
    ReadRequest request;
    request.keepMetadata = false;  // only the pixels are shown
    if (!ReadJpegImage(file.data(), file.size(), request, &state->jpeg).ok || !AlignRowsForGdi(state.get()) ||
        !RegisterPreviewClass()) {
        return false;
    }
    state->picture = &picture;
    state->jpegInfo = DescribeDecoded(state->jpeg);
    state->title = PreviewTitle(quality, static_cast<int64_t>(file.size()));
    if (App().previewWindow != nullptr) DestroyWindow(App().previewWindow);

    const DWORD style = WS_OVERLAPPEDWINDOW;
    const RECT frame = PreviewFrame(state->jpeg.width, state->jpeg.height, style, OriginalTitle(state->title));
    const std::string title = state->title;
    HWND window = CreateWindowWithState(std::move(state), 0, kPreviewClassName, title.c_str(), style, frame, owner,
                                        App().instance);
    if (window == nullptr) return false;
    App().previewWindow = window;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

}  // namespace tarnwell::ui
