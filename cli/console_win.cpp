// The Windows command line and console: arguments from the wide command
// line in UTF-8 with wildcards expanded, UTF-8 console output, binary
// streams.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/report_messages.h"
#include "files/wide_text_win.h"

namespace tarnwell::cli {

namespace {

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(WideText(folder + "*", CP_UTF8).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(NarrowText(found.cFileName, CP_UTF8));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

UINT consoleCodePage = 0;  // the console's own output code page, given back at exit

void RestoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePage); }

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    const wchar_t* line = GetCommandLineW();
    std::vector<CommandLineArgument> arguments = SplitCommandLine(NarrowText(line, CP_UTF8));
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
        const std::wstring wide = WideText(text, CP_UTF8);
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

bool IsTerminal(std::FILE* stream) {
    // _isatty is true for any character device, NUL among them; a console
    // also answers GetConsoleMode.
    DWORD mode = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return _isatty(_fileno(stream)) != 0 && GetConsoleMode(handle, &mode) != 0;
}

std::string WriteFailureReason(std::FILE* stream, int error) {
    // A pipe whose reader has gone: the write failed with ERROR_NO_DATA (or,
    // under Wine, ERROR_PIPE_NOT_CONNECTED), which the C library turns into
    // EINVAL. Told by the last error, when this is asked right after the
    // failed write, else by an empty write to the pipe.
    const auto gone = [](DWORD code) {
        return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
    };
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetFileType(handle) == FILE_TYPE_PIPE) {
        DWORD written = 0;
        if (gone(GetLastError()) || (!WriteFile(handle, "", 0, &written, nullptr) && gone(GetLastError()))) {
            return ": the pipe's reader has gone away";
        }
    }
    return error == 0 ? std::string() : ": " + std::generic_category().message(error);
}

}  // namespace tarnwell::cli
