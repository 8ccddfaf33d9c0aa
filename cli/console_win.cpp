// The Windows command line and console: arguments from the wide command
// line in UTF-8 with wildcards expanded, UTF-8 console output, binary
// streams.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "cli/command_line.h"
#include "cli/console.h"

namespace tarnwell::cli {

namespace {

std::string Utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(Wide(folder + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(Utf8(found.cFileName, -1).c_str());  // without the terminating NUL
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

UINT consoleCodePage = 0;  // the console's own output code page, given back at exit

void RestoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePage); }

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    const wchar_t* line = GetCommandLineW();
    std::vector<CommandLineArgument> arguments = SplitCommandLine(Utf8(line, -1).c_str());
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's name
    return ExpandWildcards(arguments, FolderNames);
}

void PrepareConsole() {
    // Only where a stream is a console: pipes and files get the bytes as they are.
    if (!_isatty(_fileno(stdout)) && !_isatty(_fileno(stderr))) return;
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage == 0 || consoleCodePage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    // The console outlives the program: leave it as it was found.
    std::atexit(RestoreConsoleCodePage);
}

void WriteText(std::FILE* stream, const std::string& text) {
    std::fflush(stream);
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    if (handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode)) {
        const std::wstring wide = Wide(text);
        DWORD written = 0;
        if (wide.empty() ||
            WriteConsoleW(reinterpret_cast<HANDLE>(handle), wide.data(), static_cast<DWORD>(wide.size()), &written,
                          nullptr)) {
            return;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void UseBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

}  // namespace tarnwell::cli
