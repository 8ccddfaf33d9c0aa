// The folders of the POSIX writer: WriteFolder, opened once for a batch, and
// FolderFlushes, one descriptor of each folder a commit put a file into
// while one is alive, each flushed at a Flush on the same thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <atomic>
#include <map>
#include <utility>

#include "files/write_folder_posix.h"

namespace tarnwell {

namespace {

using Folders = std::map<std::pair<dev_t, ino_t>, int>;

// Flushes and closes each folder of `folders`; how many there were.
size_t FlushFolders(const Folders& folders) {
    for (const auto& folder : folders) {
        fsync(folder.second);
        close(folder.second);
    }
    return folders.size();
}

std::atomic<bool> active{false};  // a FolderFlushes is alive

// The folders of the commits made on this thread: a batch commits a group on
// one thread and then flushes, so that groups committed on several threads
// at once each flush the folders of their own files. What a thread leaves
// is flushed when it ends.
struct DeferredFolders {
    Folders folders;
    ~DeferredFolders() { FlushFolders(folders); }
};

thread_local DeferredFolders deferred;

}  // namespace

bool DeferFolderFlush(int fd, const FolderKey& key) {
    if (!active.load()) return false;
    DeferredFolders& d = deferred;
    const auto id = std::make_pair(key.device, key.inode);
    if (d.folders.count(id) != 0) return true;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    d.folders.emplace(id, copy);
    return true;
}

WriteFolder::WriteFolder() = default;

WriteFolder::~WriteFolder() {
    if (handle_) close(handle_->fd);
}

WriteStatus WriteFolder::Open(const std::string& path) {
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemFailure(errno);
    struct stat seen {};
    if (fstat(fd, &seen) != 0) {
        const WriteStatus status = SystemFailure(errno);
        close(fd);
        return status;
    }
    if (handle_) close(handle_->fd);
    handle_ = std::make_unique<Handle>();
    handle_->fd = fd;
    handle_->key = FolderKey{seen.st_dev, seen.st_ino};
    return {};
}

FolderFlushes::FolderFlushes() { active = true; }

FolderFlushes::~FolderFlushes() {
    Flush();
    active = false;
}

size_t FolderFlushes::Flush() {
    const size_t flushed = FlushFolders(deferred.folders);
    deferred.folders.clear();
    return flushed;
}

}  // namespace tarnwell
