// A window's own state, kept as the dialogs keep theirs (ui/dialog_state.h):
// an object of type State, handed to CreateWindowEx as its creation data,
// stored in GWLP_USERDATA at WM_NCCREATE and owned by the window from then on;
// every later message goes to its one member function
//     LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// and WM_NCDESTROY, the window's last message, takes the object back, which
// releases it once that message is handled.
//
// A class whose procedure is WindowProcOf<State> makes its windows with
// CreateWindowWithState. Messages that come before WM_NCCREATE
// (WM_GETMINMAXINFO) go to DefWindowProc.
#pragma once

#include <windows.h>

#include <memory>

namespace tarnwell::ui {

template <typename State>
State* WindowStateOf(HWND window) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

template <typename State>
LRESULT CALLBACK WindowProcOf(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The creation data is the creator's holder: the window takes the
        // state out of it here, so it has exactly one owner at every moment,
        // even when the creation fails later on.
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* holder = static_cast<std::unique_ptr<State>*>(create->lpCreateParams);
        if (holder != nullptr) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(holder->release()));
    }
    State* state = WindowStateOf<State>(window);
    if (state == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        const std::unique_ptr<State> last(state);
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return last->HandleMessage(window, message, wParam, lParam);
    }
    return state->HandleMessage(window, message, wParam, lParam);
}

// Creates a window of `className`, whose window procedure is
// WindowProcOf<State>, holding `state`. Null when the window could not be
// made; the state is released then.
template <typename State>
HWND CreateWindowWithState(std::unique_ptr<State> state, DWORD exStyle, const char* className, const char* title,
                           DWORD style, RECT frame, HWND parent, HINSTANCE instance) {
    return CreateWindowExA(exStyle, className, title, style, frame.left, frame.top, frame.right - frame.left,
                           frame.bottom - frame.top, parent, nullptr, instance, &state);
}

}  // namespace tarnwell::ui
