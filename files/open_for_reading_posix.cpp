// OpenForReading on POSIX: stat, then fopen.
#include <sys/stat.h>

#include <cerrno>

#include "files/file_bytes.h"

namespace tarnwell {

FilePtr OpenForReading(const char* path, int* problem) {
    FilePtr file;
    int error = 0;
    struct stat info {};
    // Only regular files: a directory cannot be read, and a pipe or device
    // could block the open or never end.
    if (path == nullptr || path[0] == '\0') {
        error = ENOENT;
    } else if (stat(path, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        error = ENODEV;
    } else {
        file.reset(std::fopen(path, "rb"));
        if (!file) error = errno;
    }
    if (problem != nullptr) *problem = error;
    return file;
}

}  // namespace tarnwell
