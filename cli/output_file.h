// Writing a finished JPEG file from memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell::cli {

// Writes `bytes` beside `path` under a temporary name and renames it over
// `path` once complete, so a failure leaves no partial file and any earlier
// file as it was. False on any failure.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tarnwell::cli
