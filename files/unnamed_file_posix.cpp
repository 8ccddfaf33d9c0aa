#include "files/unnamed_file_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace tarnwell {

namespace {

// An unnamed file is named through its descriptor or, where the kernel does
// not allow that, its entry in /proc/self/fd: without /proc no unnamed file
// is made.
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
    // linkat makes a new entry or fails: it never replaces what is at `name`.
    // The descriptor itself (AT_EMPTY_PATH) spares the walk through /proc;
    // kernels before 6.10 allow it only with CAP_DAC_READ_SEARCH and refuse
    // it (ENOENT, or EPERM) otherwise, and are then not asked again.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return errno;
        emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

}  // namespace tarnwell
