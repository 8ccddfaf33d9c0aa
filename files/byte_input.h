// The bytes of one input, read in order by a decoder: all of them in memory
// (a file read whole), or a stream that cannot seek (standard input), read
// only as far as the decoder asks, so that what follows a picture on a pipe
// is never read and never held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "files/owned_bytes.h"

namespace tarnwell {

class ByteInput {
public:
    // `data[0..size)`, not copied: it must outlive the input. When `owner` is
    // given it owns `data`, and a reader may take that buffer over (Owner):
    // a buffer of its own, or a mapped file's bytes (IsBorrowed), which a
    // reader takes in place but never moves about.
    ByteInput(const uint8_t* data, size_t size, OwnedBytes* owner = nullptr);
    // The stream `in`, whose first bytes, already read from it, are `first`.
    // With `file` it is a file on disk, which a reader may also read at
    // offsets of its own (File).
    ByteInput(std::FILE* in, std::vector<uint8_t> first, bool file = false);

    ByteInput(const ByteInput&) = delete;
    ByteInput& operator=(const ByteInput&) = delete;

    // Whether the input holds `count` bytes or more from its start. A stream
    // is read ahead to tell, up to `count` bytes, and the bytes read ahead
    // are kept for the reads to come; an input that ends first has told its
    // length.
    bool Holds(uint64_t count);
    // The same for a count that only the input's own bytes claim: a stream's
    // buffer grows as its bytes arrive, by doubling, rather than being
    // reserved at once for bytes that may never come.
    bool HoldsClaimed(uint64_t count);
    // The input's first bytes, as many as Holds has made sure of, before
    // anything has been read from them (all of them in memory).
    const uint8_t* Start() const { return data_; }
    // How many bytes the input is known to hold: its length once it has
    // ended (or in memory), otherwise how many have been read so far.
    uint64_t Known() const { return start_ + size_; }

    // Copies the next `count` bytes to `out`; fewer only at the end.
    size_t Read(uint8_t* out, size_t count);
    // The same, for a reader that takes large parts in order (a PGM/PPM's
    // rows): a stream's bytes go straight to `out`, not through the buffer,
    // and cannot be handed back.
    size_t ReadThrough(uint8_t* out, size_t count);
    // Hands the last `count` bytes read back, unused: a decoder that read
    // ahead in chunks gives back what lies past its picture's end. At most
    // what the last Read gave.
    void GiveBack(size_t count);
    // How many bytes have been read (and not given back): where a decoder
    // that reads its input in order stopped.
    uint64_t Consumed() const { return at_; }

    // The owner of the bytes in memory, given at construction; null for a
    // stream or bytes the input does not own. Reading from the input after
    // its buffer has been taken from the owner is not allowed.
    OwnedBytes* Owner() const { return owner_; }
    // True when the input is a stream, read as it comes.
    bool IsStream() const { return in_ != nullptr; }
    // The stream when it is a file on disk, for a reader that reads parts of
    // it at their offsets (ReadAtOffset), from several threads; null
    // otherwise. The input itself is not read past those parts then.
    std::FILE* File() const { return file_ ? in_ : nullptr; }

    // True when reading the stream failed (an error, not its end) or memory
    // for the bytes read ahead ran out.
    bool Failed() const { return failed_; }

private:
    // The next bytes, at most `most` of them, without copying: `*bytes`
    // points to them until the next call. Returns 0 at the end.
    size_t Next(const uint8_t** bytes, size_t most);
    // Reads up to `count` more bytes of the stream onto the end of the
    // buffer.
    void ReadAhead(size_t count);

    std::FILE* in_ = nullptr;
    OwnedBytes* owner_ = nullptr;
    // A stream's bytes read and not yet passed by, or just handed out: those
    // at stream offsets [start_, start_ + size_).
    std::vector<uint8_t> buffer_;
    const uint8_t* data_ = nullptr;  // the buffer's bytes, or the bytes in memory
    uint64_t start_ = 0;
    uint64_t size_ = 0;
    uint64_t at_ = 0;  // the next byte's offset from the start
    bool ended_ = false;
    bool failed_ = false;
    bool file_ = false;
};

}  // namespace tarnwell
