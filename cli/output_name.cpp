#include "cli/output_name.h"

#include <filesystem>

namespace tarnwell::cli {

namespace fs = std::filesystem;

std::string DefaultOutputName(const std::string& input) {
    if (input.size() < 3) return input + ".jpg";
    return input.substr(0, input.size() - 3) + "jpg";
}

std::string OutputPathFor(const std::string& input, const std::string& output, const std::string& outDir) {
    if (!output.empty()) return output;
    const std::string name = DefaultOutputName(input);
    if (outDir.empty()) return name;
    // Joined by hand so the directory keeps the separators it was given.
    const char last = outDir.back();
    const bool separated = last == '/' || last == '\\';
    return outDir + (separated ? "" : "/") + fs::path(name).filename().string();
}

}  // namespace tarnwell::cli
