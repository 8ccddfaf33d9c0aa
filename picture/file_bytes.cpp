/*
 * Opens, measures and reads files by absolute offset, with 64-bit seeks on Windows.
 */
#include "picture/file_bytes.h"

#include <sys/stat.h>

#include <cstring>

namespace tarnwell {

FilePtr OpenForReading(const char* path) {
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0 || (info.st_mode & S_IFMT) == S_IFDIR) {
        return nullptr;
    }
    return FilePtr(std::fopen(path, "rb"));
}

// Leaves the position at the end of the file; ReadAt seeks for itself.
int64_t FileSize(std::FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    return _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return static_cast<int64_t>(ftello(f));
#endif
}

size_t ReadAt(std::FILE* f, int64_t offset, void* out, size_t count) {
    // Zeroed first, so after a failed seek or a short read the bytes not read are 0.
    std::memset(out, 0, count);
#ifdef _WIN32
    if (offset < 0 || _fseeki64(f, offset, SEEK_SET) != 0) return 0;
#else
    if (offset < 0 || fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
#endif
    return std::fread(out, 1, count, f);
}

}  // namespace tarnwell
