// Where a picture's pixel buffer comes from. By default each picture allocates
// its own and frees it when it goes away. A thread that loads one picture after
// another (a worker of the tool's batch) can instead keep the buffer of the
// picture it has finished for the next one: a large buffer allocated and freed
// per picture costs a page fault per page and an unmapping that stalls every
// thread of the process, which is what kept batches from using the cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/owned_bytes.h"

namespace tarnwell {

// While one lives, its thread keeps one spare buffer (the largest it has
// released) for the pictures it loads next; the spare is freed with it.
class PixelBufferReuse {
public:
    PixelBufferReuse();
    ~PixelBufferReuse();
    PixelBufferReuse(const PixelBufferReuse&) = delete;
    PixelBufferReuse& operator=(const PixelBufferReuse&) = delete;
};

// A buffer of at least `bytes` bytes (contents unspecified): the thread's spare
// when it is large enough, else a new one; null when memory runs out.
std::unique_ptr<uint8_t[]> NewPixelBuffer(size_t bytes);

// Takes `buffer` (from NewPixelBuffer) back: kept as the thread's spare while
// reuse is on and it is larger than the present one, freed otherwise (rows
// in a mapped file are let go with their mapping).
void ReleasePixelBuffer(OwnedBytes buffer);

}  // namespace tarnwell
