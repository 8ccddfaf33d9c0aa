// The Preview window: the file an encode would write, decoded and shown 1:1,
// panned by dragging like the main view; Space flips between the original
// and the JPEG, Escape closes it. Nothing is written.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace tarnwell::ui {

// The window's class name, for finding it.
inline constexpr char kPreviewClassName[] = "TarnwellPreview";
// The message area when the coded file could not be decoded or shown.
inline constexpr char kPreviewFailedText[] = "The preview could not be shown: the coded file could not be decoded.";

// Decodes `file` (the JFIF file coded at `quality`) and shows it over
// `owner`, which owns the window: one preview at a time, an earlier one is
// closed. `picture` must outlive the window (the owner's lifetime does). The
// title gives the quality and the file's exact size. False when the file
// could not be decoded or the window made.
bool ShowPreviewWindow(HWND owner, const Picture& picture, int quality, const std::vector<uint8_t>& file);

}  // namespace tarnwell::ui
