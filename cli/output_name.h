// Where an encode writes its file.
#pragma once

#include <string>
#include <vector>

namespace tarnwell::cli {

// The input path with its last three characters replaced by "jpg"
// ("a/b.bmp" gives "a/b.jpg"); a path shorter than three characters gets
// ".jpg" appended.
std::string DefaultOutputName(const std::string& input);

// The output for `input`: `output` when given, else the default name, put
// into `outDir` (its file-name part only) when that is given.
std::string OutputPathFor(const std::string& input, const std::string& output, const std::string& outDir);

}  // namespace tarnwell::cli
