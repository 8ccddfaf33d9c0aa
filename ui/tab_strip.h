// The main window's tab control: created with the controls' GUI font, and
// with every click on a tab selecting that tab.
#pragma once

#include <windows.h>

namespace tarnwell::ui {

// Creates the tab control over `parent`'s whole client area ("SysTabControl32",
// style WS_CHILD | WS_VISIBLE | WS_TABSTOP, child id 0), its labels drawn in
// the GUI font. Null on failure.
HWND CreateTabStrip(HWND parent);

}  // namespace tarnwell::ui
