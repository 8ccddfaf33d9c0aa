/*
 * Puts a finished file in place in one step, by way of a sibling named with .tarnwell-part.
 */
#include "cli/output_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "picture/file_path.h"

namespace tarnwell::cli {

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tarnwell-part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes, so a full disk may show only here; the rename therefore
    // waits for both results.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) {
        std::error_code error;
        std::filesystem::rename(FileSystemPath(temporary), FileSystemPath(path), error);
        if (!error) return true;
    }
    std::remove(temporary.c_str());
    return false;
}

}  // namespace tarnwell::cli
