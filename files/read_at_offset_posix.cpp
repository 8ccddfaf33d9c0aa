// ReadAtOffset on POSIX systems: pread on the stream's descriptor.
#include <unistd.h>

#include <cerrno>

#include "files/file_bytes.h"

namespace tarnwell {

size_t ReadAtOffset(std::FILE* f, int64_t offset, void* out, size_t count) {
    const int descriptor = fileno(f);
    size_t done = 0;
    while (done < count && offset >= 0) {
        // pread leaves the stream's position alone and may return less than asked, so each round
        // resumes at `done`.
        const ssize_t got = pread(descriptor, static_cast<char*>(out) + done, count - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        // End of file or an error: the caller sees only a short count, 40 for 100 asked 40 bytes
        // before the end.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace tarnwell
