// Small helpers for reading a file as raw bytes: bytes the file does not hold
// read as zero, and every file is closed on every way out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace tarnwell {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading as raw bytes; null for a missing file, a
// directory, a pipe or device, or anything else that cannot be read, and
// then `problem`, if given, says why: EISDIR for a folder, ENODEV for
// anything else that is not a regular file (a pipe, a device), or the
// system's reason as an errno value (ENOENT, EACCES, ...); 0 on success.
// Windows names of any length are taken (through WidePath).
FilePtr OpenForReading(const char* path, int* problem = nullptr);

// A stream that reads `bytes` (copied) as a file that holds them, so that
// what arrives on a pipe passes the same reader as a file on disk. Null when
// the system gives no such stream.
FilePtr OpenBytesForReading(const std::vector<uint8_t>& bytes);

// The file's size in bytes, or -1 when it cannot be told.
int64_t FileSize(std::FILE* f);

// Reads up to `count` bytes at `offset` into `out`; the bytes the file does
// not hold are set to zero. Returns the number of bytes actually read.
size_t ReadAt(std::FILE* f, int64_t offset, void* out, size_t count);

// Reads up to `count` bytes at `offset` of the open file `f` into `out`
// without using or moving the stream's position, so that several threads
// may read one file at once. Returns the number of bytes read: fewer at the
// file's end or on an error.
size_t ReadAtOffset(std::FILE* f, int64_t offset, void* out, size_t count);

}  // namespace tarnwell
