#include "picture/pixel_buffer.h"

#include <new>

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

}  // namespace tarnwell
