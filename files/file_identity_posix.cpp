/*
 * Uses stat, not lstat, so a symbolic link yields its target's identity and a dangling one yields
 * none.
 */
#include <sys/stat.h>

#include "files/file_identity.h"

namespace tarnwell {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat seen {};
    if (path.empty() || stat(path.c_str(), &seen) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(seen.st_dev), static_cast<uint64_t>(seen.st_ino)};
}

}  // namespace tarnwell
