// The two rules that name a JPEG file after its bitmap. They differ on
// purpose, so they sit side by side here:
// - the window's rule proposes a name in the save dialog, where the user sees
//   it and may change it: the path's last three characters become "jpg";
// - the tool's rule applies a name without showing it, so it must give a
//   sensible name for every input and never leave the input's folder.
#pragma once

#include <string>

namespace tarnwell {

// The window's save-dialog proposal: `path` with its last three characters
// replaced by "jpg" ("D:\pics\photo.BMP" gives "D:\pics\photo.jpg", "photo"
// gives "phjpg"); a path of fewer than three characters gives "jpg".
std::string DefaultOutputNameFor(const std::string& path);

// The tool's output name: the extension of the last path component (from its
// last dot) replaced by ".jpg", or ".jpg" appended when it has none. A name
// that begins with its only dot (".hidden") has no extension. The folder part
// is kept as it was given.
std::string ToolOutputNameFor(const std::string& path);

// The last path component of `path`: what follows its last separator ('/',
// and on Windows also '\' and a drive's ':').
std::string LastPathComponent(const std::string& path);

}  // namespace tarnwell
