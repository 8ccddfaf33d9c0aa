// Growing a dialog's layout until its texts fit: each control's text measured
// in its own font at the size the control would have, the smallest scale
// found with the search of workspace/shell_geometry, then every control moved.
#include "ui/dialog_layout.h"

#include <string>
#include <vector>

#include "ui/place_dialog.h"
#include "ui/scoped_win.h"
#include "workspace/shell_geometry.h"

namespace tarnwell::ui {

namespace {

// A control of the dialog, as the layout sees it.
struct LaidOutControl {
    HWND window = nullptr;
    ScreenRect place;           // in the dialog's client coordinates
    SIZE borders{};             // what the window has around its client area
    std::string text;           // empty for pictures and icons
    bool keepsSize = false;     // a picture or an icon: shown at its own size
    bool isButton = false;
    HFONT font = nullptr;
};

std::string TextOf(HWND window) {
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), length + 1)));
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

LaidOutControl Describe(HWND dialog, HWND child) {
    LaidOutControl control;
    control.window = child;
    RECT outer{}, client{};
    GetWindowRect(child, &outer);
    GetClientRect(child, &client);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&outer), 2);
    control.place = {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
    control.borders = {control.place.width - client.right, control.place.height - client.bottom};
    const std::string kind = ClassOf(child);
    const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
    control.keepsSize = kind == "Static" && (type == SS_BITMAP || type == SS_ICON);
    control.isButton = kind == "Button";
    if (!control.keepsSize) control.text = TextOf(child);
    control.font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
    return control;
}

std::vector<LaidOutControl> DescribeControls(HWND dialog) {
    std::vector<LaidOutControl> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        controls.push_back(Describe(dialog, child));
    }
    return controls;
}

// Whether the control's text fits it at the scale: a static text wraps at
// word breaks and needs the height of its lines, and no word wider than the
// control; a button's one line needs a little room around it. A group box's
// text is a button's line along its top.
bool TextFits(HDC dc, const LaidOutControl& control, int32_t scale) {
    if (control.text.empty()) return true;
    const ScreenRect scaled = ScaledLayoutRect(control.place, scale);
    const int width = scaled.width - control.borders.cx;
    const int height = scaled.height - control.borders.cy;
    const ScopedSelectObject font(dc, control.font != nullptr ? control.font : GetStockObject(SYSTEM_FONT));
    if (control.isButton) {
        SIZE line{};
        GetTextExtentPoint32A(dc, control.text.c_str(), static_cast<int>(control.text.size()), &line);
        constexpr int kButtonRoom = 6;  // the button's edges and its focus mark
        return line.cx + kButtonRoom <= width && line.cy + kButtonRoom / 2 <= height;
    }
    RECT needed{0, 0, width, 0};
    DrawTextA(dc, control.text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    return needed.right <= width && needed.bottom <= height;
}

void MoveControl(const LaidOutControl& control, int32_t scale) {
    const ScreenRect scaled = ScaledLayoutRect(control.place, scale);
    const int width = control.keepsSize ? control.place.width : scaled.width;
    const int height = control.keepsSize ? control.place.height : scaled.height;
    SetWindowPos(control.window, nullptr, scaled.x, scaled.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int FitLayoutToTexts(HWND dialog, SIZE templateClient) {
    const std::vector<LaidOutControl> controls = DescribeControls(dialog);
    const ScopedGetDC dc(dialog);
    if (dc.get() == nullptr) return kLayoutScaleOne;
    const int32_t scale = SmallestFittingScale([&](int32_t candidate) {
        for (const LaidOutControl& control : controls) {
            if (!TextFits(dc.get(), control, candidate)) return false;
        }
        return true;
    });
    if (scale == kLayoutScaleOne) return scale;
    for (const LaidOutControl& control : controls) MoveControl(control, scale);
    PlaceDialogWithClient(dialog, ScaledLength(templateClient.cx, scale), ScaledLength(templateClient.cy, scale));
    InvalidateRect(dialog, nullptr, TRUE);
    return scale;
}

}  // namespace tarnwell::ui
