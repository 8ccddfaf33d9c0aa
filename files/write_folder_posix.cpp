// The folders of the POSIX writer: WriteFolder, opened once for a batch, and
// FolderFlushes, one descriptor of each folder a commit put a file into
// while one is alive, each flushed at Flush.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <map>
#include <mutex>
#include <utility>

#include "files/write_folder_posix.h"

namespace tarnwell {

namespace {

struct DeferredFolders {
    std::mutex lock;
    bool active = false;
    std::map<std::pair<dev_t, ino_t>, int> folders;
};

DeferredFolders& Deferred() {
    static DeferredFolders deferred;
    return deferred;
}

}  // namespace

bool DeferFolderFlush(int fd, const FolderKey& key) {
    DeferredFolders& d = Deferred();
    std::lock_guard<std::mutex> hold(d.lock);
    if (!d.active) return false;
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

FolderFlushes::FolderFlushes() {
    DeferredFolders& d = Deferred();
    std::lock_guard<std::mutex> hold(d.lock);
    d.active = true;
}

FolderFlushes::~FolderFlushes() {
    Flush();
    DeferredFolders& d = Deferred();
    std::lock_guard<std::mutex> hold(d.lock);
    d.active = false;
}

size_t FolderFlushes::Flush() {
    std::map<std::pair<dev_t, ino_t>, int> folders;
    {
        DeferredFolders& d = Deferred();
        std::lock_guard<std::mutex> hold(d.lock);
        folders.swap(d.folders);
    }
    for (const auto& folder : folders) {
        fsync(folder.second);
        close(folder.second);
    }
    return folders.size();
}

}  // namespace tarnwell
