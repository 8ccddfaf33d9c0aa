// Names of picture files the shell hands the program: on its command line
// (Explorer's "Open with" and a file association pass them the same way) and
// in a drop on the main window; and their opening, one after the other,
// through the picture list's one open path.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace tarnwell::ui {

// The arguments after the program's own name, quotes removed, each made a
// whole path against the current folder, in the process code page that the
// window's file calls use.
std::vector<std::string> CommandLineFiles();

// Every name in a dropped-files block, in its order, as a whole path, in the
// process code page.
// Does not release the block.
std::vector<std::string> DroppedFiles(HDROP drop);

// Opens each file in order, as File, Open does with a chosen name: the
// open-time check with its message for a refused file, then the picture.
void OpenPictureFiles(const std::vector<std::string>& paths);

}  // namespace tarnwell::ui
