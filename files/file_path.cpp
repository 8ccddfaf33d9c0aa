/*
 * Splits by text alone, without asking the file system: "a/b/" gives the folder "a/b/" and an
 * empty name.
 */
#include "files/file_path.h"

namespace tarnwell {

PathParts SplitPath(const std::string& path, const char* separators) {
    const size_t separator = path.find_last_of(separators);
    if (separator == std::string::npos) return {std::string(), path};
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

}  // namespace tarnwell
