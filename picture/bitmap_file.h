// The open-time check of a BMP file and the messages it shows.
#pragma once

#include <string>

#include "picture/display.h"

namespace tarnwell {

// True when the file at `path` may be opened as a picture: it opens, starts
// with "BM" and holds a square picture whose side is a non-negative multiple
// of 8. On false the user has been told why, except for an empty path.
bool IsAcceptableBitmapFile(const char* path, Display& display);

std::string UnableToOpenMessage(const std::string& path);
std::string NotBitmapMessage(const std::string& path);
std::string NotSquareMessage(const std::string& path);

}  // namespace tarnwell
