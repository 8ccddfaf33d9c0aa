// What tells two paths apart for output planning: a normalised form of the
// name, and the identity of the file it reaches (device and inode; on
// Windows volume serial number and file index), which also sees through
// links and hard links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace tarnwell {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity& id) const {
        return std::hash<uint64_t>()(id.file ^ (id.device * 0x9E3779B97F4A7C15ull));
    }
};

// Files known by their identity, each with the name to tell it by: a batch's
// inputs, which its writes never replace.
using KeptFiles = std::unordered_map<FileIdentity, std::string, FileIdentityHash>;

// The identity of the file `path` reaches, links followed; none when nothing
// is there or it cannot be examined. `size`, when given, gets the file's size
// from the same look (0 when there is none).
std::optional<FileIdentity> IdentityOf(const std::string& path, uint64_t* size = nullptr);

// The key of a path: `path` made absolute, with "." and ".." and the links
// of its existing part resolved; on Windows also in lower case, as file names
// there do not tell case apart. Two names of one file (that need not exist) give one key.
//
// For many paths, each folder is resolved once: a batch whose files lie
// in a few folders examines each folder's links once, not once per file. The
// last part of a name is taken as it is (a link there is told apart by the
// file's identity).
class PathKeys {
public:
    std::filesystem::path::string_type operator()(const std::string& path);

private:
    std::unordered_map<std::filesystem::path::string_type, std::filesystem::path> folders_;
};

}  // namespace tarnwell
