#include "files/unnamed_file_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tarnwell {

namespace {

// An unnamed file is named through its entry in /proc/self/fd: linkat with
// AT_EMPTY_PATH on the descriptor itself would need a privilege that a user
// does not have. Without /proc no unnamed file is made.
bool CanNameUnnamedFiles() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

}  // namespace

int CreateUnnamedFile(int folder) {
#ifdef O_TMPFILE
    if (!CanNameUnnamedFiles()) return -1;
    // Fails (EOPNOTSUPP, EISDIR on kernels without it) where the file system
    // cannot hold such a file; the mode is that of a named file, less the umask.
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    return -1;
#endif
}

int NameUnnamedFile(int fd, int folder, const char* name) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // linkat makes a new entry or fails: it never replaces what is at `name`.
    if (linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

}  // namespace tarnwell
