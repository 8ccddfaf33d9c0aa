/*
 * Passes arguments and text through as plain bytes using the C library and isatty, so both stream
 * set-up calls are empty.
 */
#include "cli/console.h"

#include <unistd.h>

#include <system_error>
#include "cli/report_messages.h"

namespace tarnwell::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // With argc 0 both ends are argv: an empty list, not a reversed range.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareConsole() {}

void WriteText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void UseBinaryMode(std::FILE*) {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::string WriteFailureReason(std::FILE*, int error) {
    // Error 0 means no known reason, so nothing is appended.
    return error == 0 ? std::string() : ": " + std::generic_category().message(error);
}

}  // namespace tarnwell::cli
