#include "ui/tab_strip.h"

#include <commctrl.h>

#include "ui/app.h"
#include "ui/message_font.h"

namespace tarnwell::ui {

namespace {

// The tab control marks a clicked tab pressed. Some tab controls leave that
// mark behind when TCM_SETCURFOCUS or the arrow keys move the selection
// elsewhere, and then take any later click for a deselection and keep their
// selection. Tabs without the button style show no pressed state, so clearing
// the marks of the tabs that are not selected changes nothing drawn and sends
// no notification.
bool IsPressed(HWND tabs, int index) {
    TCITEMA item{};
    item.mask = TCIF_STATE;
    item.dwStateMask = TCIS_BUTTONPRESSED;
    if (!SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return false;
    return (item.dwState & TCIS_BUTTONPRESSED) != 0;
}

void ClearPressed(HWND tabs, int index) {
    TCITEMA item{};
    item.mask = TCIF_STATE;
    item.dwStateMask = TCIS_BUTTONPRESSED;
    item.dwState = 0;
    SendMessageA(tabs, TCM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void ClearStalePressedTabs(HWND tabs) {
    const int selected = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    const int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (i != selected && IsPressed(tabs, i)) ClearPressed(tabs, i);
    }
}

// Before the tab control judges a click, no tab but the selected one is pressed.
LRESULT CALLBACK TabStripClick(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_LBUTTONDOWN) ClearStalePressedTabs(window);
    return DefSubclassProc(window, message, wParam, lParam);
}

constexpr UINT_PTR kTabStripSubclass = 2;

}  // namespace

HWND CreateTabStrip(HWND parent) {
    RECT client{};
    GetClientRect(parent, &client);
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                client.right - client.left, client.bottom - client.top, parent, nullptr, App().instance,
                                nullptr);
    if (tabs == nullptr) return nullptr;
    // Without a font of its own the tab control draws its labels in the heavy
    // system font; the message font scales with the system's DPI.
    SendMessageA(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
    SetWindowSubclass(tabs, TabStripClick, kTabStripSubclass, 0);
    return tabs;
}

}  // namespace tarnwell::ui
