/*
 * Converts text between the 8-bit code pages and UTF-16 by asking Windows first for the length and
 * then for the text itself, and turns file names into a form that long paths can use. WidePath
 * builds on WideText and falls back to the plain wide name whenever the full path cannot be had.
 */
#include "files/wide_text_win.h"

namespace tarnwell {

std::wstring WideText(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), n);
    return wide;
}

bool WideTextInto(const char* text, wchar_t* out, int capacity, UINT codePage) {
    // A length of -1 converts the text's NUL as well, so `out` is terminated on success.
    return MultiByteToWideChar(codePage, 0, text, -1, out, capacity) > 0;
}

std::string NarrowText(const std::wstring& text, UINT codePage, DWORD flags) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::wstring WidePath(const std::string& path) {
    const std::wstring wide = WideText(path);
    if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // With no buffer the call returns a size that counts the NUL, while the second returns the
    // length without it. So `used >= n` means the path grew in between, as when another thread
    // changes the current directory.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD used = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (used == 0 || used >= n) return wide;
    full.resize(used);
    if (full.size() < MAX_PATH - 12) return wide;  // room for an 8.3 name in a folder, as CreateDirectoryW needs
    // `\\server\share\a` becomes `\\?\UNC\server\share\a`: the two leading backslashes are
    // dropped.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace tarnwell
