#include "cli/output_name.h"

#include <filesystem>

#include "files/file_path.h"
#include "files/output_name.h"

namespace tarnwell::cli {

namespace fs = std::filesystem;

std::string OutputPathFor(const std::string& input, const std::string& output, const std::string& outDir,
                          const std::string& suffix) {
    // Printed and written with the platform's separator, whichever the
    // names were typed with.
    if (!output.empty()) return WithNativeSeparators(output);
    std::string name = ToolOutputNameFor(input);
    name.insert(name.size() - 4, suffix);  // before ".jpg"
    if (outDir.empty()) return WithNativeSeparators(name);
    const char last = outDir.back();
    const bool separated = last == '/' || last == '\\';
    return WithNativeSeparators(outDir + (separated ? "" : "/") + LastPathComponent(name));
}

}  // namespace tarnwell::cli
