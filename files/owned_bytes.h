// A buffer of bytes and what releases it: memory of its own (new[]), or a
// part of something larger that it keeps alive, such as the mapping of the
// file the bytes lie in. A picture's pixels are held this way, so that a
// reader can take a mapped file's rows in place instead of copying them.
#pragma once

#include <cstdint>
#include <memory>

namespace tarnwell {

class MappedFile;

struct BytesRelease {
    // The mapping the bytes lie in; null for bytes allocated with new[].
    std::shared_ptr<const MappedFile> holder;

    BytesRelease() = default;
    // Bytes of their own, as a plain std::unique_ptr<uint8_t[]> holds them.
    BytesRelease(std::default_delete<uint8_t[]>) {}  // NOLINT: converts on purpose
    explicit BytesRelease(std::shared_ptr<const MappedFile> in) : holder(std::move(in)) {}

    void operator()(uint8_t* bytes) {
        // Bytes inside a holder are released with it; the holder is let go
        // here, so that whatever the buffer holds next is its own again.
        if (holder) {
            holder.reset();
        } else {
            delete[] bytes;
        }
    }
};

using OwnedBytes = std::unique_ptr<uint8_t[], BytesRelease>;

// True when `bytes` lie in a mapped file: they are not the buffer's own to
// move about or to free.
inline bool IsBorrowed(const OwnedBytes& bytes) { return bytes && bytes.get_deleter().holder != nullptr; }

}  // namespace tarnwell
