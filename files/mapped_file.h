// A file's bytes mapped into memory instead of read into a buffer: the
// system then shares its own cached pages with the program, with no copy and
// no fresh page to clear for each page of the file. The mapping is private:
// writing to its bytes changes this copy only, never the file.
//
// A file cut shorter while it is mapped must not end the program: on POSIX
// systems touching a page past its new end raises SIGBUS. The mapping's
// guard takes that signal for the mappings it knows, puts zeros in place of
// the pages the file no longer holds and marks the mapping as cut; whoever
// read from it asks Cut() afterwards and refuses what it read. On Windows a
// mapped file cannot be cut (the system refuses to shorten it), so Cut()
// stays false. A file that grows while mapped is read as long as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "files/owned_bytes.h"

namespace tarnwell {

class MappedFile {
public:
    // Maps the first `size` bytes of the open file `f`; null when the file
    // cannot be mapped (too large for the address space, no room in the
    // guard's list of mappings, a system that refuses), and the caller then
    // reads it as before.
    static std::shared_ptr<MappedFile> Map(std::FILE* f, uint64_t size);

    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // True once a page was found missing because the file was cut shorter
    // while mapped: what was read from the mapping is not the file's.
    bool Cut() const;

    // The mapped bytes from `offset` on as a buffer that keeps the mapping
    // alive as long as it lives.
    static OwnedBytes Share(const std::shared_ptr<MappedFile>& mapping, size_t offset = 0);
    // The mapping `bytes` lie in, when they lie in one (Share); null for
    // bytes of their own.
    static const MappedFile* Of(const OwnedBytes& bytes);

private:
    MappedFile(uint8_t* data, size_t size, int slot) : data_(data), size_(size), slot_(slot) {}

    uint8_t* data_;
    size_t size_;
    int slot_;  // the guard's record of it (POSIX); -1 where there is none
};

// True when `bytes` lie in a mapping whose file was cut while mapped.
inline bool BytesCut(const OwnedBytes& bytes) {
    const MappedFile* mapping = MappedFile::Of(bytes);
    return mapping != nullptr && mapping->Cut();
}

}  // namespace tarnwell
