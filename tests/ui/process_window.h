// Finding a top-level window of another process, for the tests and the
// driver that start the real Tarnwell.exe.
#pragma once

#include <windows.h>

#include <functional>

namespace tarnwell::test {

namespace process_window_detail {

struct Search {
    DWORD process;
    const std::function<bool(HWND)>* match;
    HWND found = nullptr;
};

inline BOOL CALLBACK Visit(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window) && (*search->match)(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace process_window_detail

// A visible top-level window of `process` that `match` accepts, or null.
inline HWND WindowOfProcess(DWORD process, const std::function<bool(HWND)>& match) {
    process_window_detail::Search search{process, &match};
    EnumWindows(process_window_detail::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace tarnwell::test
