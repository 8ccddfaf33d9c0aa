// A read-only stream over bytes in memory, on POSIX systems: a stream of
// our own (fopencookie) over a copy that it owns and frees when closed.
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <sys/types.h>

#include "files/file_bytes.h"

namespace tarnwell {

namespace {

struct OwnedBytes {
    char* data;
    size_t size;
    size_t at;
};

ssize_t ReadOwned(void* cookie, char* out, size_t count) {
    auto* bytes = static_cast<OwnedBytes*>(cookie);
    const size_t n = count < bytes->size - bytes->at ? count : bytes->size - bytes->at;
    std::memcpy(out, bytes->data + bytes->at, n);
    bytes->at += n;
    return static_cast<ssize_t>(n);
}

int SeekOwned(void* cookie, off64_t* offset, int whence) {
    auto* bytes = static_cast<OwnedBytes*>(cookie);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(bytes->at)
                                                                      : static_cast<off64_t>(bytes->size);
    const off64_t to = base + *offset;
    if (to < 0) return -1;
    // Past the end is allowed, as in a file; reads there give nothing.
    bytes->at = static_cast<size_t>(to) < bytes->size ? static_cast<size_t>(to) : bytes->size;
    *offset = to;
    return 0;
}

int CloseOwned(void* cookie) {
    auto* bytes = static_cast<OwnedBytes*>(cookie);
    std::free(bytes->data);
    delete bytes;
    return 0;
}

}  // namespace

FilePtr OpenBytesForReading(const std::vector<uint8_t>& bytes) {
    auto* owned = new OwnedBytes{static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size())), bytes.size(), 0};
    if (owned->data == nullptr) {
        delete owned;
        return nullptr;
    }
    if (!bytes.empty()) std::memcpy(owned->data, bytes.data(), bytes.size());
    const cookie_io_functions_t functions{ReadOwned, nullptr, SeekOwned, CloseOwned};
    std::FILE* f = fopencookie(owned, "rb", functions);
    if (f == nullptr) CloseOwned(owned);
    return FilePtr(f);
}

}  // namespace tarnwell
