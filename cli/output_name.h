// Where an encode writes its file.
#pragma once

#include <string>

namespace tarnwell::cli {

// The output for `input`: `output` when given, else the tool's name for it
// (ToolOutputNameFor: beside the input, its extension replaced by ".jpg"),
// with `suffix` before its ".jpg", put into `outDir` (its last component
// only) when that is given; on Windows with '\' for every separator.
std::string OutputPathFor(const std::string& input, const std::string& output, const std::string& outDir,
                          const std::string& suffix = std::string());

}  // namespace tarnwell::cli
