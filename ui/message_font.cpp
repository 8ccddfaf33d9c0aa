/*
 * Creates the message-box font once and hands it to a window and its descendants through
 * WM_SETFONT.
 */
#include "ui/message_font.h"

#include "ui/scoped_win.h"

namespace tarnwell::ui {

namespace {

HFONT CreateMessageFont() {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
    return CreateFontIndirectA(&metrics.lfMessageFont);
}

BOOL CALLBACK SetFontOfChild(HWND child, LPARAM font) {
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    // TRUE keeps the enumeration going; FALSE would leave the remaining children with their old
    // font.
    return TRUE;
}

}  // namespace

HFONT MessageFont() {
    // The static owner keeps the handle valid while controls use it, as WM_SETFONT does not copy
    // the font.
    static const ScopedGdiObj<HFONT> font(CreateMessageFont());
    return font.get() != nullptr ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void UseMessageFont(HWND window) {
    const auto font = reinterpret_cast<LPARAM>(MessageFont());
    SendMessageA(window, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    EnumChildWindows(window, SetFontOfChild, font);
}

}  // namespace tarnwell::ui
