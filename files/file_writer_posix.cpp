// FileWriter on POSIX: open(O_CREAT|O_EXCL|O_NOFOLLOW), write, fsync, rename
// (renameat2 with RENAME_NOREPLACE when nothing may be replaced).
#include <fcntl.h>
#include <stdio.h>  // renameat2 (_GNU_SOURCE)
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/file_path.h"
#include "files/file_writer.h"
#include "files/temporary_registry.h"

namespace tarnwell {

namespace {

void FlushFolder(const std::string& folder) {
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// The folders whose flush waits for the live FolderFlushes.
struct DeferredFolders {
    std::mutex lock;
    bool active = false;
    std::set<std::string> folders;
};

DeferredFolders& Deferred() {
    static DeferredFolders deferred;
    return deferred;
}

// Records `folder` for the live FolderFlushes; false when there is none.
bool DeferFolderFlush(const std::string& folder) {
    DeferredFolders& d = Deferred();
    std::lock_guard<std::mutex> hold(d.lock);
    if (!d.active) return false;
    d.folders.insert(folder);
    return true;
}


// strerror_r comes in two shapes (XSI returns int, GNU returns the text).
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) { return result == 0 ? buffer : "unknown error"; }
[[maybe_unused]] const char* ErrorText(const char* text, const char*) { return text; }

WriteStatus Failure(int error) {
    char buffer[256] = "";
    return {false, ErrorText(strerror_r(error, buffer, sizeof buffer), buffer)};
}

WriteStatus Failure(const char* reason) { return {false, reason}; }

const char* KindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device is there, not a regular file";
    if (S_ISBLK(mode)) return "a block device is there, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO is there, not a regular file";
    if (S_ISSOCK(mode)) return "a socket is there, not a regular file";
    return "something other than a regular file is there";
}

// Blocks the signals whose handler removes temporary files, so a file is
// never created without its name being recorded.
class HoldCleanupSignals {
public:
    HoldCleanupSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        sigaddset(&held, SIGQUIT);
        sigaddset(&held, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~HoldCleanupSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

void UnlinkTemporary(const char* path) { unlink(path); }

WriteStatus TargetExists() {
    WriteStatus status{false, "already exists"};
    status.targetExists = true;
    return status;
}

// Whether the link `path` (whose lstat is `link`) may be followed: not when
// it lies in a sticky folder that everyone may write to and belongs neither
// to this user nor to the folder's owner, since another user may have put
// it there to make us write where we never meant to.
WriteStatus MayFollowLink(const std::string& path, const struct stat& link) {
    const std::string folder = SplitPath(path, kPosixSeparators).folder;
    struct stat seen {};
    if (stat(folder.empty() ? "." : folder.c_str(), &seen) != 0) return Failure(errno);
    const bool shared = (seen.st_mode & S_ISVTX) != 0 && (seen.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == geteuid() || link.st_uid == seen.st_uid) return {};
    return Failure(
        "it is a symbolic link that another user owns in a shared folder (sticky and writable by all); it is not "
        "followed");
}

// Follows the chain of links from `path`, each by the rule above, to the
// first name that is not a link (which may not exist).
WriteStatus CheckLinkChain(const std::string& path, struct stat link) {
    std::string at = path;
    for (int hops = 0; S_ISLNK(link.st_mode); ++hops) {
        if (hops == 40) return Failure(ELOOP);
        if (const WriteStatus status = MayFollowLink(at, link); !status.ok) return status;
        char text[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), text, sizeof text - 1);
        if (n < 0) return Failure(errno);
        text[n] = '\0';
        at = text[0] == '/' ? std::string(text) : SplitPath(at, kPosixSeparators).folder + text;
        if (lstat(at.c_str(), &link) != 0) return {};  // the end of the chain is missing: told by the caller
    }
    return {};
}

// Puts `temporary` at `target` only if no file is there: RENAME_NOREPLACE,
// or where the file system lacks it, a hard link (which fails on an existing
// name too) and the temporary name's removal.
WriteStatus RenameWithoutReplacing(const char* temporary, const char* target) {
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return TargetExists();
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Failure(errno);
    if (link(temporary, target) != 0) return errno == EEXIST ? TargetExists() : Failure(errno);
    unlink(temporary);
    return {};
}

}  // namespace

struct FileWriter::State {
    std::string target;     // the file that the rename replaces
    std::string temporary;  // empty once committed or abandoned
    int fd = -1;
    int slot = -1;
    bool flush = true;
    bool replace = true;
    bool contentsOnDisk = false;  // made durable by FlushTogether
    WriteStatus failed;     // the first failure of a Write
};

FileWriter::FileWriter() = default;

FileWriter::~FileWriter() { Abandon(); }

const std::string& FileWriter::TemporaryPath() const {
    static const std::string none;
    return state_ ? state_->temporary : none;
}

WriteStatus FileWriter::Open(const std::string& path, const WriteOptions& options) {
    Abandon();
    if (path.empty()) return Failure("no file name was given");
    if (path.back() == '/') return Failure(EISDIR);
    auto state = std::make_unique<State>();
    state->flush = options.flushToDisk;
    state->replace = options.replace;
    state->target = path;
    struct stat seen {};
    bool exists = false;
    if (lstat(path.c_str(), &seen) == 0) {
        exists = true;
        if (!options.replace) return TargetExists();
        if (S_ISLNK(seen.st_mode)) {
            if (const WriteStatus status = CheckLinkChain(path, seen); !status.ok) return status;
            // Written through: the link's final target is what gets replaced.
            char* resolved = realpath(path.c_str(), nullptr);
            if (resolved == nullptr) {
                const int error = errno;
                if (error == ENOENT) return Failure("it is a symbolic link to a file that does not exist");
                return Failure(error);
            }
            state->target = resolved;
            std::free(resolved);
            if (stat(state->target.c_str(), &seen) != 0) return Failure(errno);
        }
        if (S_ISDIR(seen.st_mode)) return Failure(EISDIR);
        if (!S_ISREG(seen.st_mode)) return Failure(KindOf(seen.st_mode));
    } else if (errno != ENOENT) {
        return Failure(errno);
    }
    const std::string folder = SplitPath(state->target, kPosixSeparators).folder;
    {
        // Signals are held on this thread, so the handler runs on another
        // one, which waits for the name to be recorded.
        HoldCleanupSignals hold;
        const TemporaryCreation creation;
        if (!creation.started()) return Failure(EINTR);
        for (unsigned attempt = 0; attempt < 100 && state->fd < 0; ++attempt) {
            const std::string name = options.temporaryName ? options.temporaryName(attempt) : RandomTemporaryName();
            const std::string candidate = folder + name;
            state->fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (state->fd >= 0) {
                state->temporary = candidate;
                state->slot = RegisterTemporary(candidate.c_str());
            } else if (errno != EEXIST) {
                return Failure(errno);
            }
        }
    }
    if (state->fd < 0) return Failure("no temporary file could be made in its folder: every name tried was taken");
    state_ = std::move(state);
    if (exists) {
        // The new file takes the old one's owner where the process may give
        // it, then its permission bits (after the owner: a change of owner
        // clears set-id bits). Set-id and sticky bits are not carried over to
        // the new contents. This happens before any byte is written.
        if (fchown(state_->fd, seen.st_uid, seen.st_gid) != 0) {
            [[maybe_unused]] const int ignored = fchown(state_->fd, static_cast<uid_t>(-1), seen.st_gid);
        }
        if (fchmod(state_->fd, seen.st_mode & 0777) != 0) {
            const WriteStatus status = Failure(errno);
            Abandon();
            return status;
        }
    }
    return {};
}

WriteStatus FileWriter::Write(const void* data, size_t count) {
    if (!state_ || state_->fd < 0) return Failure("no file is open for writing");
    if (!state_->failed.ok) return state_->failed;
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const size_t piece = count < size_t{1} << 30 ? count : size_t{1} << 30;
        const ssize_t written = write(state_->fd, bytes, piece);
        if (written < 0) {
            if (errno == EINTR) continue;
            state_->failed = Failure(errno);
            return state_->failed;
        }
        if (written == 0) {
            state_->failed = Failure(EIO);
            return state_->failed;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return {};
}

WriteStatus FileWriter::Commit() {
    if (!state_ || state_->fd < 0) return Failure("no file is open for writing");
    WriteStatus status = state_->failed;
    if (status.ok && state_->flush && !state_->contentsOnDisk && fsync(state_->fd) != 0) status = Failure(errno);
    // close reports errors that some file systems keep until then.
    if (close(state_->fd) != 0 && status.ok) status = Failure(errno);
    state_->fd = -1;
    if (status.ok && state_->replace && rename(state_->temporary.c_str(), state_->target.c_str()) != 0) {
        status = Failure(errno);
    } else if (status.ok && !state_->replace) {
        status = RenameWithoutReplacing(state_->temporary.c_str(), state_->target.c_str());
    }
    if (!status.ok) {
        Abandon();
        return status;
    }
    UnregisterTemporary(state_->slot);
    if (state_->flush) {
        // The rename itself lasts once the folder is on disk too.
        const std::string folder = SplitPath(state_->target, kPosixSeparators).folder;
        if (!DeferFolderFlush(folder)) FlushFolder(folder);
    }
    state_.reset();
    return status;
}

void FileWriter::Abandon() {
    if (!state_) return;
    if (state_->fd >= 0) close(state_->fd);
    {
        HoldCleanupSignals hold;
        if (!state_->temporary.empty()) unlink(state_->temporary.c_str());
        UnregisterTemporary(state_->slot);
    }
    state_.reset();
}

void FileWriter::FlushTogether(std::span<FileWriter* const> writers) {
    // One descriptor per file system: the first open file found on it.
    std::vector<std::pair<dev_t, int>> systems;
    std::vector<State*> states;
    for (FileWriter* writer : writers) {
        State* state = writer != nullptr ? writer->state_.get() : nullptr;
        if (state == nullptr || state->fd < 0 || !state->flush || !state->failed.ok) continue;
        struct stat seen {};
        if (fstat(state->fd, &seen) != 0) continue;  // flushed by its own Commit
        states.push_back(state);
        bool known = false;
        for (const auto& system : systems) known = known || system.first == seen.st_dev;
        if (!known) systems.emplace_back(seen.st_dev, state->fd);
    }
    if (states.size() < 2) return;  // one file: its own flush costs no more
    for (const auto& system : systems) {
        // A failure (the kernel tells write-back errors here) leaves every
        // file to its own flush, which tells which file it was.
        if (syncfs(system.second) != 0) return;
    }
    for (State* state : states) state->contentsOnDisk = true;
}

void RemoveTemporariesInProgress() {
    ForEachTemporary(UnlinkTemporary, [] {
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    });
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
    std::set<std::string> folders;
    {
        DeferredFolders& d = Deferred();
        std::lock_guard<std::mutex> hold(d.lock);
        folders.swap(d.folders);
    }
    for (const std::string& folder : folders) FlushFolder(folder);
    return folders.size();
}

}  // namespace tarnwell
