#include "cli/console.h"
#include "cli/report_messages.h"

namespace tarnwell::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareConsole() {}

void WriteText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void UseBinaryMode(std::FILE*) {}

std::string WriteFailureReason(std::FILE*, int error) { return SystemReason(error); }

}  // namespace tarnwell::cli
