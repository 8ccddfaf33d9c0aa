// Everything under a folder as it is on disk, links not followed: each
// entry's kind, permission bits, bytes (files) or link text (links). Tests
// take one before and after an operation and compare them whole, so any
// stray or damaged file shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tarnwell::test {

struct DiskEntry {
    std::string kind;  // "file", "folder", "link", "character device", "block device", "fifo", "socket"
    unsigned permissions = 0;
    std::vector<uint8_t> bytes;  // a file's contents
    std::string linkTarget;      // a link's text
    bool operator==(const DiskEntry&) const = default;
};

// `n` bytes of a fixed pattern, to write and then find again byte for byte.
inline std::vector<uint8_t> PatternBytes(size_t n = 5000) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// Keyed by the path relative to the folder, with '/' separators.
using DiskSnapshot = std::map<std::string, DiskEntry>;

DiskSnapshot SnapshotOf(const std::string& folder);

// One line per entry that differs, for a failure message.
std::string SnapshotDifference(const DiskSnapshot& expected, const DiskSnapshot& actual);

// Whether the system makes a file without a name in `folder` (Linux:
// O_TMPFILE on its file system, named later through its descriptor or
// /proc), asked of the system itself: the writer's new files then show in no
// snapshot until their commit.
bool MakesUnnamedFiles(const std::string& folder);

}  // namespace tarnwell::test
