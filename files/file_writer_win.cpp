// FileWriter on Windows: CreateFileW(CREATE_NEW), WriteFile, FlushFileBuffers,
// then one step onto the target: a POSIX-semantics rename by handle, or
// MoveFileExW(MOVEFILE_REPLACE_EXISTING) where the system lacks it, when the
// target may be replaced (the old file's ACL and attributes go to the new
// one), and MoveFileExW without replacing when nothing may be replaced. At
// every moment the name holds the old file or the new one. Narrow paths are
// in the process code page (UTF-8 by the manifest) and go to the W functions.
#include <windows.h>
#include <aclapi.h>

#include <cstring>
#include <vector>

#include "files/file_path.h"
#include "files/folder_relative_win.h"
#include "files/scoped_handle_win.h"
#include "files/wide_text_win.h"
#include "files/file_writer.h"
#include "files/temporary_registry.h"

namespace tarnwell {

namespace {

WriteStatus Failure(DWORD error) {
    char buffer[512] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   buffer, sizeof buffer, nullptr);
    std::string reason = n > 0 ? std::string(buffer, n) : "system error " + std::to_string(error);
    // Codes whose text some systems (Wine) lack, met at an output name.
    constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, which older headers lack
    if (n == 0 && error == kNoSuchDevice) reason = "a socket or device is there, not a regular file";
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                               reason.back() == '.')) {
        reason.pop_back();
    }
    return {false, reason};
}

WriteStatus Failure(const char* reason) { return {false, reason}; }

WriteStatus TargetExists() {
    WriteStatus status{false, "already exists"};
    status.targetExists = true;
    return status;
}

bool IsExistsError(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Everything of `path` up to and including its last separator or its
// drive's ':' ("C:x.jpg" gives "C:"); empty for a bare name.
std::string FolderOf(const std::string& path) { return SplitPath(path, kWindowsSeparators).folder; }

void DeleteTemporary(const char* path) {
    // Fixed buffer: called from the console control handler as the process ends.
    static wchar_t wide[kTemporaryPathBytes];
    if (WideTextInto(path, wide, static_cast<int>(kTemporaryPathBytes))) DeleteFileW(wide);  // opened with FILE_SHARE_DELETE: gone once its handle closes
}

// Gives the file behind `file` the access list of `target`, as the file it
// replaces had it; where either has none (or the system keeps none), the new
// file keeps the one it was made with.
void TakeAccessList(HANDLE file, const std::wstring& target) {
    // Opened sharing everything, so that another writer's replace is not held up meanwhile.
    ScopedHandle old(CreateFileW(target.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!old.valid()) return;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(old.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return;
    }
    if (list != nullptr) {
        SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
    }
    LocalFree(descriptor);
}

// A new empty file of a random name in `folder`, created exclusively.
std::wstring ReserveName(const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = WidePath(folder + RandomTemporaryName());
        const ScopedHandle file(
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid()) return name;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return std::wstring();
}

// When another process holds the old file open (sharing it for deletion)
// and the system has no POSIX rename, no one-step replace is allowed:
// ReplaceFileW then swaps the files, with a backup name of our own, so that
// whatever happens the old file is never lost under a name nobody knows: on success the backup
// is removed; on failure the old file is put back at the target if it left
// it, and the backup is removed otherwise. (Without a backup name, some
// implementations move the old file to a temporary name of their own and
// leave it there when the replacement fails.)
WriteStatus ReplaceHeldTarget(const std::wstring& target, const std::wstring& replacement, DWORD attributes,
                              const std::string& folder) {
    const std::wstring backup = ReserveName(folder);
    if (backup.empty()) return Failure(GetLastError());
    // ReplaceFileW refuses a read-only target: lift the flag for the
    // replacement and put the old attributes back afterwards.
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    WriteStatus status;
    if (!ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(),
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
        status = Failure(GetLastError());
        if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES) {
            MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        }
    }
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(backup.c_str());
    if (readOnly) SetFileAttributesW(target.c_str(), attributes);
    return status;
}

// Whether two names are one path once made absolute, "\\?\" forms and
// letter case aside: a name that reaches itself is no link.
bool SameFullPath(const std::wstring& a, const std::wstring& b) {
    auto plain = [](const std::wstring& path) {
        std::wstring full(32768, L'\0');
        const DWORD n = GetFullPathNameW(path.c_str(), 32768, full.data(), nullptr);
        full.resize(n > 0 && n < 32768 ? n : 0);
        if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + full.substr(8);
        if (full.rfind(L"\\\\?\\", 0) == 0) return full.substr(4);
        return full;
    };
    const std::wstring x = plain(a), y = plain(b);
    return !x.empty() && CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                              static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

// What is at `path` when nothing there can be opened: Wine shows no link to
// nothing (a Unix symbolic link whose target is missing) to any Win32 call,
// yet an exclusive create fails on it. The probe's file, when the name is
// free, goes at once (FILE_FLAG_DELETE_ON_CLOSE).
bool SomethingUnseenIsThere(const std::wstring& path) {
    const HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return IsExistsError(GetLastError());
}

// Neither rename found the temporary file: Wine renames an open file by the
// path it was opened by, so its folder was moved away meanwhile.
const char* const kFolderMoved = "its folder was moved or replaced while it was written; nothing is put there";
bool Gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The identity of the open `file`, told as a kept file's name when it is one.
WriteStatus Kept(const KeptFiles* keep, const BY_HANDLE_FILE_INFORMATION& info) {
    if (keep == nullptr) return {};
    const FileIdentity id{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | uint64_t{info.nFileIndexLow}};
    const auto kept = keep->find(id);
    if (kept == keep->end()) return {};
    return {false, "it is (or leads to) the input file " + kept->second + ", which is never replaced"};
}

// The last part of `path` (after its last separator or drive's ':').
std::wstring NameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Whether what is at the target now, looked at in its folder, may be
// replaced: nothing, or a file that is not kept. A folder that appeared
// there is never replaced, nor (without `replace`) anything.
WriteStatus StillAsSeen(HANDLE folder, const std::wstring& name, bool replace, const KeptFiles* keep) {
    DWORD error = ERROR_SUCCESS;
    const ScopedHandle now(OpenInFolder(folder, name, &error));
    if (!now.valid()) {
        const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return absent || error == ERROR_CALL_NOT_IMPLEMENTED ? WriteStatus{} : Failure(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(now.get(), &info)) return Failure(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failure(ERROR_DIRECTORY);
    if (!replace) return TargetExists();
    return Kept(keep, info);
}

}  // namespace

struct WriteFolder::Handle {
    ScopedHandle folder;
};

WriteFolder::WriteFolder() = default;
WriteFolder::~WriteFolder() = default;

WriteStatus WriteFolder::Open(const std::string& path) {
    const std::wstring wide = path.empty() ? std::wstring() : WidePath(path);
    if (!path.empty() && wide.empty()) return Failure(ERROR_NO_UNICODE_TRANSLATION);
    auto handle = std::make_unique<Handle>();
    handle->folder.reset(OpenFolder(wide));
    if (!handle->folder.valid()) return Failure(GetLastError());
    handle_ = std::move(handle);
    return {};
}

namespace {

// The folder the rename goes into, by its handle: the batch's, opened once,
// unless the name is a link to elsewhere; else `folder`, opened now.
HANDLE TargetFolder(const WriteOptions& options, bool linked, const std::string& folder) {
    if (options.folder != nullptr && options.folder->isOpen() && !linked) {
        return CopyHandle(options.folder->handle()->folder.get());
    }
    return OpenFolder(folder.empty() ? std::wstring() : WidePath(folder));
}

}  // namespace

struct FileWriter::State {
    std::wstring target;
    std::string folder;  // the target's, as given or as its link resolves
    ScopedHandle folderHandle;  // that folder, opened at Open
    std::wstring name;  // the target's name in it
    const KeptFiles* keep = nullptr;
    std::string temporary;
    std::wstring wideTemporary;
    ScopedHandle file;
    int slot = -1;
    bool flush = true;
    bool replace = true;
    WriteStatus failed;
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
    if (path.back() == '/' || path.back() == '\\') return Failure(ERROR_DIRECTORY);
    auto state = std::make_unique<State>();
    state->flush = options.flushToDisk;
    state->replace = options.replace;
    state->keep = options.keep;
    state->target = WidePath(path);
    if (state->target.empty()) return Failure(ERROR_NO_UNICODE_TRANSLATION);
    std::string folder = FolderOf(path);
    bool linked = false;  // the name is a link: its target's folder is the one written in
    // Another writer may put a file at the name between two looks: the name
    // is looked at again then, so such a file is never taken for a link.
    for (int look = 0;; ++look) {
        // Opening follows links and reparse points; what it reaches is what
        // gets replaced, under its final name (Wine shows a Unix link as the
        // file it leads to, with no reparse attribute: the final name tells).
        ScopedHandle existing(CreateFileW(state->target.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (existing.valid()) {
            if (GetFileType(existing.get()) != FILE_TYPE_DISK) return Failure("a device is there, not a regular file");
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(existing.get(), &info)) return Failure(GetLastError());
            if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failure(ERROR_DIRECTORY);
            if (!options.replace) return TargetExists();
            if (const WriteStatus status = Kept(options.keep, info); !status.ok) return status;
            std::wstring resolved(32768, L'\0');
            const DWORD n = GetFinalPathNameByHandleW(existing.get(), resolved.data(), 32768, FILE_NAME_NORMALIZED);
            if (n == 0 || n >= 32768) return Failure(GetLastError());
            resolved.resize(n);
            if (!SameFullPath(state->target, resolved)) {
                state->target = resolved;
                folder = FolderOf(NarrowText(state->target));
                linked = true;
            }
            break;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_CANT_RESOLVE_FILENAME) return Failure("it is a loop of symbolic links (they lead back to themselves)");
        if (error != ERROR_FILE_NOT_FOUND) return Failure(error);
        if (!SomethingUnseenIsThere(state->target)) break;
        if (look == 2) return Failure("it is a symbolic link to a file that does not exist");
    }
    state->folder = folder;
    state->name = NameOf(state->target);
    state->folderHandle.reset(TargetFolder(options, linked, folder));
    if (!state->folderHandle.valid()) return Failure(GetLastError());
    // The console control handler runs on a thread of its own and waits for
    // the name to be recorded.
    const TemporaryCreation creation;
    if (!creation.started()) return Failure(ERROR_OPERATION_ABORTED);
    for (unsigned attempt = 0; attempt < 100 && !state->file.valid(); ++attempt) {
        const std::string name = options.temporaryName ? options.temporaryName(attempt) : RandomTemporaryName();
        const std::string candidate = folder + name;
        const std::wstring wide = WidePath(candidate);
        // Share-delete, so the console control handler can remove it while it is open.
        state->file.reset(CreateFileW(wide.c_str(), GENERIC_WRITE | WRITE_DAC | DELETE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (state->file.valid()) {
            state->temporary = candidate;
            state->wideTemporary = wide;
            state->slot = RegisterTemporary(candidate.c_str());
        } else {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Failure(error);
        }
    }
    if (!state->file.valid()) {
        return Failure("no temporary file could be made in its folder: every name tried was taken");
    }
    state_ = std::move(state);
    return {};
}

WriteStatus FileWriter::Write(const void* data, size_t count) {
    if (!state_ || !state_->file.valid()) return Failure("no file is open for writing");
    if (!state_->failed.ok) return state_->failed;
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const DWORD piece = count < (DWORD{1} << 30) ? static_cast<DWORD>(count) : (DWORD{1} << 30);
        DWORD written = 0;
        if (!WriteFile(state_->file.get(), bytes, piece, &written, nullptr) || written == 0) {
            state_->failed = Failure(GetLastError());
            return state_->failed;
        }
        bytes += written;
        count -= written;
    }
    return {};
}

WriteStatus FileWriter::Commit() {
    if (!state_ || !state_->file.valid()) return Failure("no file is open for writing");
    WriteStatus status = state_->failed;
    if (status.ok && state_->flush && !FlushFileBuffers(state_->file.get())) status = Failure(GetLastError());
    // A replacement takes the old file's access list and, once in place, its
    // attributes; a read-only old file is made writable for the moment of the
    // replace, which the system refuses otherwise.
    const std::wstring& target = state_->target;
    const DWORD attributes = state_->replace ? GetFileAttributesW(target.c_str()) : INVALID_FILE_ATTRIBUTES;
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    const bool readOnly = existed && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // A folder that appeared at the name since Open is never replaced (a
    // rename may replace an empty one).
    if (status.ok && existed && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) status = Failure(ERROR_DIRECTORY);
    // Looked at again now, in the folder opened at Open: the rename goes into that folder by its handle.
    if (status.ok) status = StillAsSeen(state_->folderHandle.get(), state_->name, state_->replace, state_->keep);
    if (status.ok && existed) TakeAccessList(state_->file.get(), target);
    if (status.ok && readOnly) SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    bool placed = false;
    DWORD renameError = ERROR_SUCCESS;
    if (status.ok) {
        placed = RenameIntoFolder(state_->file.get(), state_->folderHandle.get(), state_->name, state_->replace,
                                  &renameError);
        if (!placed && !state_->replace && IsExistsError(renameError)) status = TargetExists();
    }
    if (!state_->file.Close() && status.ok && !placed) status = Failure(GetLastError());
    if (status.ok && !placed && state_->replace) {
        // No rename by handle here: MoveFileExW, still one step.
        // A file that someone has open cannot be replaced so: another writer's
        // look at it lasts a moment, so the move is tried again for a while.
        const wchar_t* temporary = state_->wideTemporary.c_str();
        DWORD error = ERROR_SUCCESS;
        for (int attempt = 0; attempt < 50 && !placed; ++attempt) {
            if (attempt > 0) Sleep(10);
            placed = MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            error = placed ? ERROR_SUCCESS : GetLastError();
            if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
        }
        if (!placed && error == ERROR_ACCESS_DENIED && existed) {
            status = ReplaceHeldTarget(target, state_->wideTemporary, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY},
                                       state_->folder);
            placed = status.ok;
        } else if (!placed) {
            status = Gone(renameError) && Gone(error) ? Failure(kFolderMoved) : Failure(error);
        }
    } else if (status.ok && !placed && !state_->replace) {
        if (MoveFileExW(state_->wideTemporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            placed = true;
        } else {
            const DWORD error = GetLastError();
            status = IsExistsError(error) ? TargetExists() : Failure(error);
        }
    }
    if (existed) SetFileAttributesW(target.c_str(), attributes);  // on the new file, or back on the old one
    if (!status.ok) {
        Abandon();
        return status;
    }
    UnregisterTemporary(state_->slot);
    state_.reset();
    return status;
}

void FileWriter::Abandon() {
    if (!state_) return;
    state_->file.Close();
    if (!state_->wideTemporary.empty()) DeleteFileW(state_->wideTemporary.c_str());
    UnregisterTemporary(state_->slot);
    state_.reset();
}

void RemoveTemporariesInProgress() { ForEachTemporary(DeleteTemporary, [] { Sleep(1); }); }

// Commits on Windows flush no folder of their own, so there is none to gather.
// No whole-volume flush as cheap as one per file: each Commit flushes its own
// file (FlushFileBuffers), as a lone write does.
void FileWriter::FlushTogether(std::span<FileWriter* const>) {}

FolderFlushes::FolderFlushes() = default;
FolderFlushes::~FolderFlushes() = default;
size_t FolderFlushes::Flush() { return 0; }

}  // namespace tarnwell
