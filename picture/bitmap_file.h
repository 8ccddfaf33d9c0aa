// The open-time check of a BMP file and the messages it shows; the layout
// rules it shares with the loader are in bitmap_layout.h.
#pragma once

#include "picture/bitmap_layout.h"
#include "picture/display.h"
#include "files/file_bytes.h"

namespace tarnwell {

// True when the file at `path` may be opened as a picture: it opens, starts
// with "BM", holds a square picture whose side is a non-negative multiple of
// 8, its pixel array is not compressed, and the file holds its headers and
// its whole pixel array, which this program can take. On false the user has
// been told why, except for an empty path. The bit count is not tested.
bool IsAcceptableBitmapFile(const char* path, Display& display);
// The same check on a stream already open (standard input read into memory,
// for instance); `path` names it in the messages. A null stream is a file
// that could not be opened.
bool IsAcceptableBitmapStream(FilePtr f, const char* path, Display& display);
// The check itself, telling nobody: its finding on `f` (fault kNone when the
// file may be opened; kUnableToOpen for a null stream), for a front end that
// says why in its own words.
BitmapLayout CheckBitmapStream(FilePtr f);

}  // namespace tarnwell
