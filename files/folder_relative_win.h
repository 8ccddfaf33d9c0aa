// Work on names relative to an open folder, for the Windows writer: the
// folder opened once, a name in it looked at, and a file renamed into it by
// the folder's handle, so a folder swapped for another (or for a link) after
// it was opened does not redirect the file.
#pragma once

#include <windows.h>

#include <string>

namespace tarnwell {

// The folder `path` ("" the current one), opened for renames into it; an
// invalid handle on failure (GetLastError says why).
HANDLE OpenFolder(const std::wstring& path);

// A new handle of the same folder.
HANDLE CopyHandle(HANDLE folder);

// The file `name` in `folder`, opened to read its attributes (links
// followed); an invalid handle when nothing is there or it cannot be opened,
// with `error` set to the system's code (ERROR_FILE_NOT_FOUND for nothing).
HANDLE OpenInFolder(HANDLE folder, const std::wstring& name, DWORD* error);

// Renames the open `file` to `name` in `folder`, replacing what is there when
// `replace`: POSIX semantics where the system has them (one step, even while
// others hold the old file open), else the classic rename by handle. False
// with `error` set when neither is done.
bool RenameIntoFolder(HANDLE file, HANDLE folder, const std::wstring& name, bool replace, DWORD* error);

}  // namespace tarnwell
