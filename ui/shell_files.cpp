#include "ui/shell_files.h"

#include "ui/app.h"
#include "files/wide_text_win.h"

namespace tarnwell::ui {

namespace {

// A name from the shell in the process code page. A character that code page
// cannot hold becomes the default character, never a look-alike that could
// name another file; no file name holds '?', so the open-time check then
// reports that it cannot open the file.
std::string ProcessCodePageName(const wchar_t* name) {
    // The UTF-8 code page takes no flags; it can hold every character.
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    return NarrowText(name, CP_ACP, flags);
}

// A name made whole against the current folder when it arrives, so that it
// names the same file after File, Open has moved that folder; a name that
// cannot be made whole stays as it came.
std::wstring FullPathName(const wchar_t* name) {
    const DWORD length = GetFullPathNameW(name, 0, nullptr, nullptr);
    if (length == 0) return name;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(name, length, full.data(), nullptr);
    if (written == 0 || written >= length) return name;
    full.resize(written);
    return full;
}

}  // namespace

std::vector<std::string> CommandLineFiles() {
    std::vector<std::string> files;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return files;
    for (int i = 1; i < count; ++i) {
        std::string name = ProcessCodePageName(FullPathName(arguments[i]).c_str());
        if (!name.empty()) files.push_back(std::move(name));
    }
    LocalFree(arguments);
    return files;
}

std::vector<std::string> DroppedFiles(HDROP drop) {
    std::vector<std::string> files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(static_cast<size_t>(length) + 1, L'\0');
        DragQueryFileW(drop, i, name.data(), length + 1);
        std::string converted = ProcessCodePageName(FullPathName(name.c_str()).c_str());
        if (!converted.empty()) files.push_back(std::move(converted));
    }
    return files;
}

void OpenPictureFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) App().pictures.OpenPictureFile(path);
}

}  // namespace tarnwell::ui
