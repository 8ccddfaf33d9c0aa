// A dialog's own state, kept in its GWLP_USERDATA: attached in WM_INITDIALOG,
// owned by the dialog window while it exists, and taken back (and so
// released) in WM_DESTROY.
#pragma once

#include <windows.h>

#include <memory>

namespace tarnwell::ui {

template <typename State>
State* AttachDialogState(HWND dialog, std::unique_ptr<State> state) {
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
    return state.release();  // the window holds it until DetachDialogState
}

// The attached state, or null before WM_INITDIALOG and after WM_DESTROY.
template <typename State>
State* DialogStateOf(HWND dialog) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

template <typename State>
std::unique_ptr<State> DetachDialogState(HWND dialog) {
    std::unique_ptr<State> state(DialogStateOf<State>(dialog));
    SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
    return state;
}

}  // namespace tarnwell::ui
