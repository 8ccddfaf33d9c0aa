/*
 * Gives a decoder one forward-reading view of bytes in memory or of a stream. Holds and Next fill
 * the buffer through ReadAhead, Read copies out of it, and ReadThrough empties it before reading
 * the stream directly. All of them keep the buffer's first byte at offset start_ and the next
 * unread byte at at_, between start_ and Known().
 */
#include "files/byte_input.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace tarnwell {

namespace {

constexpr size_t kChunkBytes = size_t{1} << 16;

}  // namespace

// An owner is kept only if its buffer begins exactly at data. Setting ended_ keeps the reading
// code away from the null stream.
ByteInput::ByteInput(const uint8_t* data, size_t size, OwnedBytes* owner)
    : owner_(owner != nullptr && owner->get() == data ? owner : nullptr), data_(data), size_(size), ended_(true) {}

ByteInput::ByteInput(std::FILE* in, std::vector<uint8_t> first, bool file)
    : in_(in), buffer_(std::move(first)), data_(buffer_.data()), size_(buffer_.size()), file_(file) {}

void ByteInput::ReadAhead(size_t count) {
    const size_t before = buffer_.size();
    try {
        buffer_.resize(before + count);
    } catch (const std::bad_alloc&) {
        // Marking the input ended as well as failed stops the loop in Holds, which would otherwise
        // ask again forever.
        failed_ = ended_ = true;
        return;
    }
    const size_t got = std::fread(buffer_.data() + before, 1, count, in_);
    buffer_.resize(before + got);
    data_ = buffer_.data();
    size_ = buffer_.size();
    if (got < count) {
        ended_ = true;
        failed_ = std::ferror(in_) != 0;
    }
}

bool ByteInput::Holds(uint64_t count) {
    if (count <= Known()) return true;
    if (at_ == Known() && !ended_) {
        // Everything buffered has been passed by: start the buffer anew.
        start_ = at_;
        buffer_.clear();
        size_ = 0;
    }
    // count is above Known() here, so subtracting start_ cannot wrap.
    if (!ended_ && count - start_ > buffer_.capacity()) {
        // Known in advance: held once, not grown by doubling; without the
        // memory for it, read as it comes.
        try {
            buffer_.reserve(static_cast<size_t>(std::min<uint64_t>(count - start_, SIZE_MAX)));
            data_ = buffer_.data();
        } catch (const std::exception&) {
        }
    }
    while (!ended_ && Known() < count) ReadAhead(static_cast<size_t>(std::min<uint64_t>(count - Known(), kChunkBytes)));
    return Known() >= count;
}

// With nothing read yet and a huge claim on a 100,000-byte stream, the step of 65,536 succeeds and
// 131,072 meets the end; the last Holds then answers false without reserving the claimed size.
bool ByteInput::HoldsClaimed(uint64_t count) {
    uint64_t step = std::max<uint64_t>(Known(), kChunkBytes);
    while (step < count && Holds(step)) step *= 2;
    return Holds(count);
}

size_t ByteInput::Next(const uint8_t** bytes, size_t most) {
    if (at_ == Known() && !ended_ && most > 0) {
        start_ = at_;
        buffer_.clear();
        // Needed before ReadAhead, which leaves size_ alone when memory runs out; Known() then
        // equals at_ and the call returns 0.
        size_ = 0;
        ReadAhead(std::min(most, kChunkBytes));
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(Known() - at_, most));
    *bytes = data_ + (at_ - start_);
    at_ += n;
    return n;
}

void ByteInput::GiveBack(size_t count) {
    // The bytes last read are still buffered: only the next read from a
    // passed-by buffer starts it anew.
    at_ -= std::min<uint64_t>(count, at_ - start_);
}

size_t ByteInput::Read(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        const uint8_t* bytes = nullptr;
        const size_t n = Next(&bytes, count - done);
        if (n == 0) break;
        std::memcpy(out + done, bytes, n);
        done += n;
    }
    return done;
}

size_t ByteInput::ReadThrough(uint8_t* out, size_t count) {
    // Limited to what is buffered so that Read cannot refill: with 1,000 bytes buffered and 5,000
    // asked for, 1,000 are copied and 4,000 come straight from the stream.
    const size_t buffered = static_cast<size_t>(std::min<uint64_t>(Known() - at_, count));
    size_t done = Read(out, buffered);
    if (done < count && in_ != nullptr && !ended_) {
        // Nothing buffered is left: the rest straight from the stream.
        const size_t wanted = count - done;
        const size_t got = std::fread(out + done, 1, wanted, in_);
        at_ += got;
        // Moving start_ along with at_ keeps Known() correct for the emptied buffer, and leaves
        // GiveBack nothing to return.
        start_ = at_;
        buffer_.clear();
        data_ = buffer_.data();
        size_ = 0;
        done += got;
        if (got < wanted) {
            ended_ = true;
            failed_ = std::ferror(in_) != 0;
        }
    }
    return done;
}

}  // namespace tarnwell
