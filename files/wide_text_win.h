// The one conversion between the program's 8-bit strings and the wide
// strings of the W functions, for the Windows files. File names are in the
// process code page (CP_ACP, what the C runtime's fopen takes; UTF-8 by the
// manifests); the console and the tool's command line are UTF-8 (CP_UTF8).
// Text the code page cannot convert gives an empty string.
#pragma once

#include <windows.h>

#include <string>

namespace tarnwell {

std::wstring WideText(const std::string& text, UINT codePage = CP_ACP);
// The same into a buffer of `capacity` wide characters, NUL included, for
// callers that may not allocate (a console control handler as the process
// ends). False when the text does not fit or cannot be converted.
bool WideTextInto(const char* text, wchar_t* out, int capacity, UINT codePage = CP_ACP);
// A file name for the W functions, the one conversion every file call of
// the Windows files goes through: WideText, and for a name whose full path
// reaches MAX_PATH, that full path in the "\\?\" form (which has no such
// limit; it takes no "." or ".." and no '/', which the full path has none of).
std::wstring WidePath(const std::string& path);
// `flags` as WideCharToMultiByte takes them (WC_NO_BEST_FIT_CHARS, ...).
std::string NarrowText(const std::wstring& text, UINT codePage = CP_ACP, DWORD flags = 0);

}  // namespace tarnwell
