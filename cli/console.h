// The process's arguments and standard streams as each system hands them
// over (console_posix.cpp, console_win.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwell::cli {

// The arguments after the program's name, in UTF-8. POSIX shells have
// expanded wildcards already; on Windows they are read from the wide command
// line and unquoted * and ? are expanded here, as Windows shells leave that
// to the program.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes text written to a console show as UTF-8 (Windows; nothing elsewhere).
void PrepareConsole();

// Writes UTF-8 `text` to `stream` and flushes it. A Windows console gets it
// as UTF-16 (WriteConsoleW), which shows every name whatever the console's
// code page; everything else gets the bytes as they are.
void WriteText(std::FILE* stream, const std::string& text);

// Makes `stream` pass bytes unchanged (Windows text mode would turn \n into
// \r\n and stop at ^Z); nothing elsewhere.
void UseBinaryMode(std::FILE* stream);

// True when `stream` is a terminal (progress lines go only there, and the
// JPEG of standard input never goes there unasked). On Windows a console: the
// NUL device, which the C library also calls a terminal, is none.
bool IsTerminal(std::FILE* stream);

// Why the last write to `stream` failed, in words for a message (": reason",
// as the writer's failures end),
// from the C library's `error`: on Windows a pipe whose reader went away,
// which the C library calls an invalid argument, is named as such.
std::string WriteFailureReason(std::FILE* stream, int error);

}  // namespace tarnwell::cli
