#include "files/file_bytes.h"

#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarnwell {

int64_t FileSize(std::FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    return _ftelli64(f);
#else
    // A file's size from one look at it; the stream is neither moved nor
    // filled (a seek to the end reads the file's last block). Streams
    // without a file of their own (OpenBytesForReading) are measured by
    // seeking.
    struct stat seen {};
    if (const int fd = fileno(f); fd >= 0 && fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode)) {
        return static_cast<int64_t>(seen.st_size);
    }
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return static_cast<int64_t>(ftello(f));
#endif
}

namespace {

bool SeekTo(std::FILE* f, int64_t offset) {
    if (offset < 0) return false;
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

size_t ReadAt(std::FILE* f, int64_t offset, void* out, size_t count) {
    const size_t read = SeekTo(f, offset) ? std::fread(out, 1, count, f) : 0;
    // Only the part the file did not fill is cleared: a whole pixel array is
    // written once, by the read itself.
    std::memset(static_cast<uint8_t*>(out) + read, 0, count - read);
    return read;
}

}  // namespace tarnwell
