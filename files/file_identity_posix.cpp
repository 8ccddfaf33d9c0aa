/*
 * Takes the identity from stat, which follows links, so a link and its target give one device and
 * inode pair.
 */
#include <sys/stat.h>

#include "files/file_identity.h"

namespace tarnwell {

std::optional<FileIdentity> IdentityOf(const std::string& path, uint64_t* size) {
    struct stat seen {};
    if (size != nullptr) *size = 0;
    // A dangling link fails here too, with the size already 0.
    if (path.empty() || stat(path.c_str(), &seen) != 0) return std::nullopt;
    if (size != nullptr) *size = static_cast<uint64_t>(seen.st_size);
    return FileIdentity{static_cast<uint64_t>(seen.st_dev), static_cast<uint64_t>(seen.st_ino)};
}

}  // namespace tarnwell
