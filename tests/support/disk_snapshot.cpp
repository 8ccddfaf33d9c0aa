/*
 * Records a folder tree as a map from relative path to entry, and puts the differences between two
 * such maps into words. SnapshotOf walks the tree and reads regular files whole;
 * SnapshotDifference compares entries by value and has Describe print those that differ. A
 * separate probe finds out whether a folder's file system supports unnamed files.
 */
#include "tests/support/disk_snapshot.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {

namespace fs = std::filesystem;

namespace {

// Describe compares against "file" and "link", so those two words must stay the same in both
// places.
std::string KindOf(fs::file_type type) {
    switch (type) {
        case fs::file_type::regular: return "file";
        case fs::file_type::directory: return "folder";
        case fs::file_type::symlink: return "link";
        case fs::file_type::character: return "character device";
        case fs::file_type::block: return "block device";
        case fs::file_type::fifo: return "fifo";
        case fs::file_type::socket: return "socket";
        default: return "other";
    }
}

// Gives a file's size but not its contents: two files of equal length with different bytes print
// the same line, though the entries compare unequal.
void Describe(const std::string& name, const DiskEntry& e, std::string* out) {
    *out += "  " + name + ": " + e.kind;
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o", e.permissions);
    *out += mode;
    if (e.kind == "file") *out += ", " + std::to_string(e.bytes.size()) + " bytes";
    if (e.kind == "link") *out += " -> " + e.linkTarget;
    *out += "\n";
}

}  // namespace

DiskSnapshot SnapshotOf(const std::string& folder) {
    DiskSnapshot snapshot;
    std::error_code error;
    // A folder that cannot be opened gives an empty snapshot, and a failed step ends the walk with
    // the entries gathered so far.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Looks at the link itself; a status that followed it would record the target's kind
        // instead.
        const fs::file_status status = it->symlink_status(error);
        DiskEntry entry;
        entry.kind = KindOf(status.type());
        // Keeps the nine access bits plus set-user-ID, set-group-ID and sticky.
        entry.permissions = static_cast<unsigned>(status.permissions()) & 07777;
        if (status.type() == fs::file_type::regular) entry.bytes = ReadFile(it->path().string());
        if (status.type() == fs::file_type::symlink) {
            entry.linkTarget = fs::read_symlink(it->path(), error).generic_string();
            entry.permissions = 0;  // not meaningful for a link
        }
        snapshot[it->path().lexically_relative(folder).generic_string()] = entry;
    }
    return snapshot;
}

std::string SnapshotDifference(const DiskSnapshot& expected, const DiskSnapshot& actual) {
    std::string out;
    for (const auto& [name, entry] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            out += "missing:\n";
            Describe(name, entry, &out);
        } else if (!(found->second == entry)) {
            out += "expected:\n";
            Describe(name, entry, &out);
            out += "found:\n";
            Describe(name, found->second, &out);
        }
    }
    // The first pass covered names present in both maps, so only names absent from `expected` are
    // left to report.
    for (const auto& [name, entry] : actual) {
        if (expected.count(name) == 0) {
            out += "unexpected:\n";
            Describe(name, entry, &out);
        }
    }
    return out;
}

bool MakesUnnamedFiles(const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
    // The probe leaves nothing behind: a file opened this way has no name and is gone once its
    // descriptor closes.
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    // On a directory X_OK asks for search permission, needed to reach a descriptor through its
    // /proc path.
    return access("/proc/self/fd", X_OK) == 0;
#else
    (void)folder;
    return false;
#endif
}

}  // namespace tarnwell::test
