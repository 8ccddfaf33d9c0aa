#include "picture/pixel_buffer.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarnwell {

namespace {

// Plain values only, so that the thread-local record needs no destructor at
// thread exit (PixelBufferReuse frees the spare while the thread still runs).
struct ThreadBuffers {
    int reuse = 0;  // live PixelBufferReuse objects of this thread
    uint8_t* spare = nullptr;
    size_t spareBytes = 0;
    // The buffers handed out while reuse is on, by address, so that their size
    // is known when they come back. Only the latest is remembered: a worker
    // holds one picture at a time, and any other buffer is simply freed.
    const uint8_t* lent = nullptr;
    size_t lentBytes = 0;
};

thread_local ThreadBuffers buffers;

}  // namespace

PixelBufferReuse::PixelBufferReuse() { ++buffers.reuse; }

PixelBufferReuse::~PixelBufferReuse() {
    if (--buffers.reuse > 0) return;
    delete[] buffers.spare;
    buffers.spare = nullptr;
    buffers.spareBytes = 0;
    buffers.lent = nullptr;
    buffers.lentBytes = 0;
}

std::unique_ptr<uint8_t[]> NewPixelBuffer(size_t bytes) {
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = bytes;
    if (buffers.reuse > 0 && buffers.spare != nullptr && buffers.spareBytes >= bytes) {
        buffer.reset(buffers.spare);
        capacity = buffers.spareBytes;
        buffers.spare = nullptr;
        buffers.spareBytes = 0;
    } else {
        buffer.reset(new (std::nothrow) uint8_t[bytes]);
    }
    if (buffers.reuse > 0 && buffer) {
        buffers.lent = buffer.get();
        buffers.lentBytes = capacity;
    }
    return buffer;
}

void ReleasePixelBuffer(OwnedBytes buffer) {
    if (buffers.reuse == 0 || !buffer || IsBorrowed(buffer) || buffer.get() != buffers.lent) return;  // freed here
    buffers.lent = nullptr;
    if (buffers.spare != nullptr && buffers.spareBytes >= buffers.lentBytes) return;
    delete[] buffers.spare;
    buffers.spare = buffer.release();
    buffers.spareBytes = buffers.lentBytes;
}

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

}  // namespace

void AdviseLargePages(uint8_t* bytes, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size < 2 * kLargePage) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)bytes;
    (void)size;
#endif
}

std::unique_ptr<uint8_t[]> NewLargePageBuffer(size_t size, uint8_t** start) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const bool large = size >= 2 * kLargePage && size <= SIZE_MAX - kLargePage;
#else
    const bool large = false;
#endif
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[large ? size + kLargePage : size]);
    *start = buffer.get();
    if (!buffer || !large) return buffer;
    const uintptr_t at = reinterpret_cast<uintptr_t>(buffer.get());
    *start = buffer.get() + (((at + kLargePage - 1) & ~(kLargePage - 1)) - at);
    AdviseLargePages(*start, size);
    return buffer;
}

}  // namespace tarnwell
