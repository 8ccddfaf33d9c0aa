#include "cli/output_name.h"

#include <filesystem>

#include "workspace/output_name.h"
#include "files/file_path.h"

namespace tarnwell::cli {

namespace fs = std::filesystem;

std::string OutputPathFor(const std::string& input, const std::string& output, const std::string& outDir) {
    if (!output.empty()) return output;
    const std::string name = ToolOutputNameFor(input);
    if (outDir.empty()) return name;
    // Joined by hand so the directory keeps the separators it was given.
    const char last = outDir.back();
    const bool separated = last == '/' || last == '\\';
    return outDir + (separated ? "" : "/") + LastPathComponent(name);
}

}  // namespace tarnwell::cli
