// FileWriter on POSIX: a file made without a name (O_TMPFILE) where nothing
// is at the target, written, flushed and linked there; otherwise
// openat(O_CREAT|O_EXCL|O_NOFOLLOW), write, fsync, renameat (renameat2 with
// RENAME_NOREPLACE when nothing may be replaced). Each step is relative to
// the target's folder, opened once.
#include <fcntl.h>
#include <stdio.h>  // renameat2 (_GNU_SOURCE)
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/file_path.h"
#include "files/file_writer.h"
#include "files/temporary_registry.h"
#include "files/unnamed_file_posix.h"
#include "files/write_folder_posix.h"

namespace tarnwell {

namespace {

// strerror_r comes in two shapes (XSI returns int, GNU returns the text).
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) { return result == 0 ? buffer : "unknown error"; }
[[maybe_unused]] const char* ErrorText(const char* text, const char*) { return text; }

}  // namespace

WriteStatus SystemFailure(int error) {
    char buffer[256] = "";
    return {false, ErrorText(strerror_r(error, buffer, sizeof buffer), buffer)};
}

namespace {

WriteStatus Failure(int error) { return SystemFailure(error); }

WriteStatus Failure(const char* reason) { return {false, reason}; }

// `reason` where there is one, else the system's text for `error`.
WriteStatus Failure(const char* reason, int error) { return reason != nullptr ? Failure(reason) : Failure(error); }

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

const char* const kLoop = "it is a loop of symbolic links (they lead back to themselves)";
const char* const kDangling = "it is a symbolic link to a file that does not exist";

// A descriptor closed when it goes, unless it was only borrowed (a
// WriteFolder's, which outlives the writers given it).
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0 && owned_) close(fd_);
        fd_ = fd;
        owned_ = true;
    }
    void borrow(int fd) {
        reset(fd);
        owned_ = false;
    }

private:
    int fd_;
    bool owned_ = true;
};

// Whether the link `name` in `folder` (whose lstat is `link`) may be
// followed: not when it lies in a sticky folder that everyone may write to
// and belongs neither to this user nor to the folder's owner, since another
// user may have put it there to make us write where we never meant to.
WriteStatus MayFollowLink(int folder, const struct stat& link) {
    struct stat seen {};
    if (fstat(folder, &seen) != 0) return Failure(errno);
    const bool shared = (seen.st_mode & S_ISVTX) != 0 && (seen.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == geteuid() || link.st_uid == seen.st_uid) return {};
    return Failure(
        "it is a symbolic link that another user owns in a shared folder (sticky and writable by all); it is not "
        "followed");
}

// Where a name leads: the folder it ends in (opened), its last part there,
// that folder's path for messages and the signal handler, and what is there.
struct Place {
    Descriptor folder;
    std::string name;
    std::string path;  // the folder's path, "" or ending in '/'
    bool exists = false;
    struct stat seen {};
    bool folderKnown = false;  // folderKey holds the folder's device and inode
    FolderKey folderKey;
};

// The device and inode of the place's folder, looked at once.
const FolderKey& KeyOfFolder(Place* place) {
    struct stat seen {};
    if (!place->folderKnown && fstat(place->folder.get(), &seen) == 0) {
        place->folderKey = FolderKey{seen.st_dev, seen.st_ino};
        place->folderKnown = true;
    }
    return place->folderKey;
}

// Follows the chain of links from `place`'s name, each by the rule above and
// each relative to the folder it lies in, to the first name that is not a
// link (which may not exist); only to the first name unless `follow`.
WriteStatus FollowLinks(Place* place, bool follow) {
    for (int hops = 0;; ++hops) {
        if (fstatat(place->folder.get(), place->name.c_str(), &place->seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return Failure(errno);
            if (hops > 0) return Failure(kDangling);
            return {};
        }
        place->exists = true;
        if (!S_ISLNK(place->seen.st_mode) || !follow) return {};
        if (hops == 40) return Failure(kLoop);
        if (const WriteStatus status = MayFollowLink(place->folder.get(), place->seen); !status.ok) return status;
        char text[PATH_MAX];
        const ssize_t n = readlinkat(place->folder.get(), place->name.c_str(), text, sizeof text - 1);
        if (n < 0) return Failure(errno);
        text[n] = '\0';
        const PathParts parts = SplitPath(text, kPosixSeparators);
        if (parts.name.empty() || parts.name == "." || parts.name == "..") return Failure(EISDIR);
        if (!parts.folder.empty()) {
            const int next = openat(place->folder.get(), parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0) return Failure(errno == ELOOP ? kLoop : errno == ENOENT ? kDangling : nullptr, errno);
            place->folder.reset(next);
            place->folderKnown = false;
            place->path = text[0] == '/' ? parts.folder : place->path + parts.folder;
        }
        place->name = parts.name;
        place->exists = false;
    }
}

// The folder of `path` (or the one handed over), opened, and where the name
// leads from there.
WriteStatus Locate(const std::string& path, const WriteOptions& options, Place* place) {
    const PathParts parts = SplitPath(path, kPosixSeparators);
    if (parts.name == "." || parts.name == "..") return Failure(EISDIR);
    place->name = parts.name;
    place->path = parts.folder;
    if (options.folder != nullptr && options.folder->isOpen()) {
        place->folder.borrow(options.folder->handle()->fd);
        place->folderKey = options.folder->handle()->key;
        place->folderKnown = true;
    } else {
        const int folder = open(parts.folder.empty() ? "." : parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return Failure(errno);
        place->folder.reset(folder);
    }
    // A write that replaces nothing needs no look now: the commit puts the
    // file there only if the name is free (and follows no link) then.
    if (!options.replace) return {};
    return FollowLinks(place, true);
}

// Why the file `seen` may not be replaced: it is one of the kept files.
WriteStatus Kept(const WriteOptions& options, const struct stat& seen) {
    if (options.keep == nullptr) return {};
    const auto kept = options.keep->find(
        FileIdentity{static_cast<uint64_t>(seen.st_dev), static_cast<uint64_t>(seen.st_ino)});
    if (kept == options.keep->end()) return {};
    return {false, "it is (or leads to) the input file " + kept->second + ", which is never replaced"};
}

// Puts `temporary` at `target` in `folder` only if no file is there:
// RENAME_NOREPLACE, or where the file system lacks it, a hard link (which
// fails on an existing name too) and the temporary name's removal.
WriteStatus RenameWithoutReplacing(int folder, const char* temporary, const char* target) {
    if (renameat2(folder, temporary, folder, target, RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return TargetExists();
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Failure(errno);
    if (linkat(folder, temporary, folder, target, 0) != 0) return errno == EEXIST ? TargetExists() : Failure(errno);
    unlinkat(folder, temporary, 0);
    return {};
}

void FlushFolder(int folder) { fsync(folder); }

}  // namespace

struct FileWriter::State {
    Place place;            // the target: its folder and its name there
    std::string temporary;  // the temporary file's path; empty once committed or abandoned
    std::string temporaryName;  // its name in the target's folder
    int fd = -1;
    int slot = -1;
    bool unnamed = false;  // made without a name, to be linked at the target
    bool flush = true;
    bool replace = true;
    bool contentsOnDisk = false;  // made durable by FlushTogether
    const KeptFiles* keep = nullptr;
    std::string (*names)(unsigned) = nullptr;  // WriteOptions::temporaryName
    WriteStatus failed;     // the first failure of a Write
};

FileWriter::FileWriter() = default;

FileWriter::~FileWriter() { Abandon(); }

const std::string& FileWriter::TemporaryPath() const {
    static const std::string none;
    return state_ ? state_->temporary : none;
}

namespace {

// The temporary file in the target's folder, under a name recorded for the
// signal handler.
struct Temporary {
    int fd = -1;
    int slot = -1;
    std::string name;  // in the target's folder
    std::string path;
};

// Takes a free temporary name in the target's folder: `make(name)` puts a
// file there exclusively (creates one, or names an unnamed one) and returns
// its descriptor, or -1 with errno set (EEXIST: the name is taken).
template <typename Make>
WriteStatus TakeTemporaryName(const Place& place, std::string (*names)(unsigned), Make make, Temporary* made) {
    // Signals are held on this thread, so the handler runs on another one,
    // which waits for the name to be recorded.
    HoldCleanupSignals hold;
    const TemporaryCreation creation;
    if (!creation.started()) return Failure(EINTR);
    for (unsigned attempt = 0; attempt < 100 && made->fd < 0; ++attempt) {
        const std::string name = names != nullptr ? names(attempt) : RandomTemporaryName();
        made->fd = make(name.c_str());
        if (made->fd >= 0) {
            made->name = name;
            made->path = place.path + name;
            made->slot = RegisterTemporary(made->path.c_str());
        } else if (errno != EEXIST) {
            return Failure(errno);
        }
    }
    if (made->fd < 0) return Failure("no temporary file could be made in its folder: every name tried was taken");
    return {};
}

// Creates the file to write: without a name where the system allows it and
// nothing is at the target (so the commit links it there and renames
// nothing), else under a temporary name. A test hook or a name chosen by the
// test (WriteOptions) asks for the named file.
WriteStatus CreateTemporary(const Place& place, const WriteOptions& options, Temporary* made, bool* unnamed) {
    if (options.unnamedFile && options.temporaryName == nullptr && !place.exists) {
        made->fd = CreateUnnamedFile(place.folder.get());
        *unnamed = made->fd >= 0;
        if (*unnamed) return {};
    }
    const int folder = place.folder.get();
    return TakeTemporaryName(place, options.temporaryName, [folder](const char* name) {
        return openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }, made);
}

// Whether what is at the target now, for a write that replaces, is the
// kind of thing Open saw: nothing, or a regular file that is not kept;
// another writer may have replaced that file meanwhile. A link or anything
// else put there since is never replaced.
WriteStatus StillAsSeen(const Place& place, const KeptFiles* keep) {
    struct stat now {};
    if (fstatat(place.folder.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? WriteStatus{} : Failure(errno);
    }
    const char* const changed = "what is at the name changed while the file was written; it is left as it is";
    if (!S_ISREG(now.st_mode)) return Failure(changed);
    return Kept(WriteOptions{.keep = keep}, now);
}

// Puts the unnamed file `fd` at the target (`*placed`). A name taken
// meanwhile is kept when nothing may be replaced; when replacing, the file
// takes a temporary name (`named`) instead, to be renamed over the target as
// a named file is.
WriteStatus PlaceUnnamed(int fd, const Place& place, bool replace, std::string (*names)(unsigned), Temporary* named,
                         bool* placed) {
    const int error = NameUnnamedFile(fd, place.folder.get(), place.name.c_str());
    *placed = error == 0;
    if (error == 0) return {};
    if (error != EEXIST) return Failure(error);
    if (!replace) return TargetExists();
    const int folder = place.folder.get();
    return TakeTemporaryName(place, names, [fd, folder](const char* name) {
        const int failure = NameUnnamedFile(fd, folder, name);
        errno = failure;
        return failure == 0 ? fd : -1;
    }, named);
}

}  // namespace

WriteStatus FileWriter::Open(const std::string& path, const WriteOptions& options) {
    Abandon();
    if (path.empty()) return Failure("no file name was given");
    if (path.back() == '/') return Failure(EISDIR);
    auto state = std::make_unique<State>();
    state->flush = options.flushToDisk;
    state->replace = options.replace;
    state->keep = options.keep;
    state->names = options.temporaryName;
    if (const WriteStatus status = Locate(path, options, &state->place); !status.ok) return status;
    const struct stat& seen = state->place.seen;
    const bool exists = state->place.exists;
    if (exists) {
        if (S_ISDIR(seen.st_mode)) return Failure(EISDIR);
        if (!S_ISREG(seen.st_mode)) return Failure(KindOf(seen.st_mode));
        if (const WriteStatus status = Kept(options, seen); !status.ok) return status;
    }
    Temporary made;
    if (const WriteStatus status = CreateTemporary(state->place, options, &made, &state->unnamed); !status.ok) {
        return status;
    }
    state->fd = made.fd;
    state->slot = made.slot;
    state->temporaryName = made.name;
    state->temporary = made.path;
    state_ = std::move(state);
    if (exists) {
        // The new file takes the old one's owner where the process may give
        // it, then its permission bits (after the owner: a change of owner
        // clears set-id bits). Set-id and sticky bits are not carried over to
        // the new contents. This happens before any byte is written; what the
        // new file already has (most often all of it) is not set again.
        struct stat now {};
        const bool known = fstat(state_->fd, &now) == 0;
        if ((!known || now.st_uid != seen.st_uid || now.st_gid != seen.st_gid) &&
            fchown(state_->fd, seen.st_uid, seen.st_gid) != 0) {
            [[maybe_unused]] const int ignored = fchown(state_->fd, static_cast<uid_t>(-1), seen.st_gid);
        }
        const bool sameMode = known && (now.st_mode & 07777) == (seen.st_mode & 0777);
        if (!sameMode && fchmod(state_->fd, seen.st_mode & 0777) != 0) {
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
    State& state = *state_;
    WriteStatus status = state.failed;
    if (status.ok && state.flush && !state.contentsOnDisk && fsync(state.fd) != 0) status = Failure(errno);
    bool placed = false;  // an unnamed file linked at the target
    if (status.ok && state.unnamed) {
        Temporary named;
        status = PlaceUnnamed(state.fd, state.place, state.replace, state.names, &named, &placed);
        state.slot = named.slot;
        state.temporaryName = named.name;
        state.temporary = named.path;
    }
    // close reports errors that some file systems keep until then. A file
    // linked at the target already stays: its flush, which tells the errors
    // of its contents, came before the link.
    if (close(state.fd) != 0 && status.ok && !placed) status = Failure(errno);
    state.fd = -1;
    // Looked at again now, in the folder opened at Open: the rename replaces
    // the name's entry there and follows no link; without replacing, the
    // rename (or the link) itself fails if anything is at the name.
    const int folder = state.place.folder.get();
    const char* const name = state.place.name.c_str();
    if (status.ok && !placed && state.replace) {
        status = StillAsSeen(state.place, state.keep);
        if (status.ok && renameat(folder, state.temporaryName.c_str(), folder, name) != 0) status = Failure(errno);
    } else if (status.ok && !placed) {
        status = RenameWithoutReplacing(folder, state.temporaryName.c_str(), name);
    }
    if (!status.ok) {
        Abandon();
        return status;
    }
    UnregisterTemporary(state.slot);
    // The rename (or link) itself lasts once the folder is on disk too.
    if (state.flush && !DeferFolderFlush(folder, KeyOfFolder(&state.place))) FlushFolder(folder);
    state_.reset();
    return status;
}

void FileWriter::Abandon() {
    if (!state_) return;
    if (state_->fd >= 0) close(state_->fd);  // an unnamed file goes with it
    if (!state_->temporaryName.empty()) {
        HoldCleanupSignals hold;
        unlinkat(state_->place.folder.get(), state_->temporaryName.c_str(), 0);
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
        // A file lies on its folder's file system.
        const dev_t device = KeyOfFolder(&state->place).device;
        if (!state->place.folderKnown) continue;  // flushed by its own Commit
        states.push_back(state);
        bool known = false;
        for (const auto& system : systems) known = known || system.first == device;
        if (!known) systems.emplace_back(device, state->fd);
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

}  // namespace tarnwell
