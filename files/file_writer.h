// The one routine that writes files, for the window and the tool. A file is
// written beside its target, flushed to disk and only then put at the
// target's name, so a reader sees the old file or the new one and never part
// of one:
//
//     FileWriter writer;
//     WriteStatus status = writer.Open("out/x.jpg");
//     while (status.ok && more) status = writer.Write(chunk, chunkBytes);
//     if (status.ok) status = writer.Commit();   // else: destroying it abandons
//
// Where nothing is at the target and the system allows it (Linux, on a file
// system with O_TMPFILE), the new file has no name until the commit links it
// at the target, which fails if a name appeared there meanwhile (or, when
// replacing, gives it a temporary name to rename over that file); a process
// killed meanwhile leaves nothing behind. Otherwise the file is written under
// a temporary name, created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, or
// CREATE_NEW on Windows) under a short random name, ".tarnwell-XXXXXX.tmp",
// so no file, link or device that was already there is ever opened, and
// renamed over the target. A target
// that is a symbolic link is written through: the link's final target is
// replaced and the link stays a link. A target that exists and is not a
// regular file (a folder, device, FIFO or socket) is refused by Open, and a
// regular file keeps its permission bits (and owner where the process may
// keep it; on Windows its attributes and ACL). On POSIX a link in a sticky
// folder that others may write to (/tmp) is followed only when it belongs to
// this user or to the folder's owner, as the kernel's protected-symlinks
// rule has it: another user's link there is refused. Paths are narrow strings, UTF-8
// on Windows (the process code page).
//
// The writer works relative to the folder of the name, opened once at Open
// (or handed over as a WriteFolder that a batch opened once), so a folder
// swapped for another or for a link meanwhile cannot move the file. At the
// moment of the commit the name is looked at again in that folder: what is
// there must still be the kind of thing Open saw (nothing, or that same
// file), and never one of the kept files (a batch's inputs), or nothing is
// replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/file_identity.h"

namespace tarnwell {

class WriteFolder;

// How a step went. `reason` says why a step failed, in the system's words
// where the system gave them ("No space left on device", "Access is
// denied"), without a final full stop.
struct WriteStatus {
    bool ok = true;
    std::string reason;
    // The write was not to replace anything, and a file is (or appeared) at
    // the name: it was left as it is.
    bool targetExists = false;
};

struct WriteOptions {
    // Flush the file (and on POSIX its folder) to the disk before it is put at
    // the target.
    // Only benchmarks turn it off, to measure what the flush costs.
    bool flushToDisk = true;
    // Temporary names to try, for tests that need a name taken beforehand:
    // called with 0, 1, ... until a name is free; null gives random names.
    // A writer given names always writes under a temporary name.
    std::string (*temporaryName)(unsigned attempt) = nullptr;
    // Whether the file may be made without a name where the system allows it
    // (see above); tests turn it off to take the temporary name that other
    // systems and file systems take.
    bool unnamedFile = true;
    // Whether a file at the name is replaced. When false the new file is put
    // there only if the name is still free at that moment (a file that
    // appears while it is written is kept); otherwise the write fails with
    // targetExists set.
    bool replace = true;
    // The folder the name lies in, opened beforehand: the name's last part is
    // then taken in it, whatever its folder part has come to mean since.
    const WriteFolder* folder = nullptr;
    // Files never replaced, by name, link or hard link (a batch's inputs): a
    // target that is one of them, when Open looks or at the commit, is refused.
    const KeptFiles* keep = nullptr;
};

// A folder opened once, for a batch that writes many files into it: each
// writer given it creates, checks and renames relative to the folder opened
// then, so the folder's name taken over by another folder or by a link
// during the batch does not redirect the files. It outlives the writers
// given it and is not opened again while one of them is open.
class WriteFolder {
public:
    WriteFolder();
    ~WriteFolder();
    WriteFolder(const WriteFolder&) = delete;
    WriteFolder& operator=(const WriteFolder&) = delete;
    // Opens the folder `path` (links followed now, once); the reason on failure.
    WriteStatus Open(const std::string& path);
    bool isOpen() const { return handle_ != nullptr; }

    struct Handle;  // the platform's handle of the folder
    const Handle* handle() const { return handle_.get(); }

private:
    std::unique_ptr<Handle> handle_;
};

class FileWriter {
public:
    FileWriter();
    ~FileWriter();  // abandons a file that was opened and not committed
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Decides the final target of `path` and creates the temporary file
    // beside it. Refuses an empty name, a dangling link, and a target that is
    // not a regular file; nothing is created then.
    WriteStatus Open(const std::string& path, const WriteOptions& options = {});
    // Appends `count` bytes. After a failure every further Write and Commit
    // returns that failure.
    WriteStatus Write(const void* data, size_t count);
    // Flushes and closes the file and puts it at the target (the link or the
    // rename). On failure the file is removed and the target is as it was.
    WriteStatus Commit();
    // Removes the temporary file; the target stays as it was.
    void Abandon();

    // Makes the contents of every writer's file durable together, for a
    // batch that commits many files at once (each Open and Write done, no
    // Commit yet): on POSIX one flush of each file system they lie on
    // (syncfs), instead of one per file; each writer's Commit then only
    // closes and puts it in place. Where that flush fails or is not available, the
    // writers are left as they were and each Commit flushes its own file, so
    // a failure is still told for the file it belongs to. On Windows there is
    // no cheap whole-volume flush: every Commit flushes its file.
    static void FlushTogether(std::span<FileWriter* const> writers);

    // The temporary file's path while one is open (for tests); empty for a
    // file made without a name.
    const std::string& TemporaryPath() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes `count` bytes as the whole new contents of `path` through a FileWriter.
WriteStatus WriteFileAtomically(const std::string& path, const uint8_t* data, size_t count,
                                const WriteOptions& options = {});
inline WriteStatus WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                       const WriteOptions& options = {}) {
    return WriteFileAtomically(path, bytes.data(), bytes.size(), options);
}

// While one is alive, a commit on POSIX leaves the flush of its folder to it,
// and each folder is flushed once at each Flush on the thread that committed
// (a batch calls it after each group of commits) and when it ends, instead of once per file. Every file's
// contents are still flushed before it is put at its name, so a crash at any
// time leaves each target's old file or its new one, never part of one; what
// waits for the flush is only that the link or rename outlives a crash. One at
// a time.
class FolderFlushes {
public:
    FolderFlushes();
    ~FolderFlushes();
    FolderFlushes(const FolderFlushes&) = delete;
    FolderFlushes& operator=(const FolderFlushes&) = delete;
    // Flushes the folders collected so far; returns how many there were.
    static size_t Flush();
};

// Removes every temporary file that a FileWriter of this process has open.
// Async-signal-safe on POSIX (names are kept in fixed buffers; it only
// unlinks), for a signal handler that ends the process; on Windows it is
// called from a console control handler. Writers go on as they were: this is
// for a process about to end.
void RemoveTemporariesInProgress();

}  // namespace tarnwell
