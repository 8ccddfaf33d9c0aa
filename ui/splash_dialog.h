// The splash dialog (template 143): shown modally at start until a key, a
// click or the three-second timer on the main window ends it.
#pragma once

#include <windows.h>

namespace tarnwell::ui {

constexpr UINT_PTR kSplashTimerId = 1;
constexpr UINT kSplashMilliseconds = 3000;

INT_PTR CALLBACK SplashDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the splash modally, owned by the main window; returns when it ends.
void ShowSplash();
// WM_TIMER of the main window: stops the timer and ends the splash if it is
// still open. A timer after the splash ended closes nothing.
void OnSplashTimer();

}  // namespace tarnwell::ui
