// FileWriter on Windows: CreateFileW(CREATE_NEW), WriteFile, FlushFileBuffers,
// then ReplaceFileW over an existing target (which keeps its attributes and
// ACL) or MoveFileExW to a new one. Narrow paths are in the process code page
// (UTF-8 by the manifest) and go to the W functions.
#include <windows.h>

#include <cstring>

#include "files/file_path.h"
#include "files/scoped_handle_win.h"
#include "files/wide_text_win.h"
#include "files/file_writer.h"
#include "files/temporary_registry.h"

namespace tarnwell {

namespace {

// A path for the W functions: beyond MAX_PATH, the absolute "\\?\" form,
// which has no such limit.
std::wstring WidePath(const std::string& path) {
    std::wstring wide = WideText(path);
    if (wide.size() < MAX_PATH - 20 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD used = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (used == 0 || used >= n) return wide;
    full.resize(used);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

WriteStatus Failure(DWORD error) {
    char buffer[512] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   buffer, sizeof buffer, nullptr);
    std::string reason = n > 0 ? std::string(buffer, n) : "system error " + std::to_string(error);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                               reason.back() == '.')) {
        reason.pop_back();
    }
    return {false, reason};
}

WriteStatus Failure(const char* reason) { return {false, reason}; }

// Everything of `path` up to and including its last separator or its
// drive's ':' ("C:x.jpg" gives "C:"); empty for a bare name.
std::string FolderOf(const std::string& path) { return SplitPath(path, kWindowsSeparators).folder; }

void DeleteTemporary(const char* path) {
    // Fixed buffer: called from the console control handler as the process ends.
    static wchar_t wide[kTemporaryPathBytes];
    if (WideTextInto(path, wide, static_cast<int>(kTemporaryPathBytes))) DeleteFileW(wide);  // opened with FILE_SHARE_DELETE: gone once its handle closes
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

// ReplaceFileW with a backup name of our own, so that whatever happens the
// old file is never lost under a name nobody knows: on success the backup
// is removed; on failure the old file is put back at the target if it left
// it, and the backup is removed otherwise. (Without a backup name, some
// implementations move the old file to a temporary name of their own and
// leave it there when the replacement fails.)
WriteStatus ReplaceTarget(const std::wstring& target, const std::wstring& replacement, DWORD attributes,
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

}  // namespace

struct FileWriter::State {
    std::wstring target;
    std::string folder;  // the target's, as given or as its link resolves
    std::string temporary;
    std::wstring wideTemporary;
    ScopedHandle file;
    int slot = -1;
    bool flush = true;
    bool exists = false;
    DWORD attributes = 0;  // the existing target's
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
    state->target = WidePath(path);
    if (state->target.empty()) return Failure(ERROR_NO_UNICODE_TRANSLATION);
    std::string folder = FolderOf(path);
    {
        // Opening follows links; what it reaches is what gets replaced.
        ScopedHandle existing(CreateFileW(state->target.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (existing.valid()) {
            if (GetFileType(existing.get()) != FILE_TYPE_DISK) return Failure("a device is there, not a regular file");
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(existing.get(), &info)) return Failure(GetLastError());
            if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failure(ERROR_DIRECTORY);
            state->exists = true;
            state->attributes = info.dwFileAttributes;
            const DWORD linkAttributes = GetFileAttributesW(state->target.c_str());
            if (linkAttributes != INVALID_FILE_ATTRIBUTES && (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                std::wstring resolved(32768, L'\0');
                const DWORD n = GetFinalPathNameByHandleW(existing.get(), resolved.data(), 32768, FILE_NAME_NORMALIZED);
                if (n == 0 || n >= 32768) return Failure(GetLastError());
                resolved.resize(n);
                state->target = resolved;
                folder = FolderOf(NarrowText(state->target));
            }
        } else {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) return Failure(error);
            const DWORD linkAttributes = GetFileAttributesW(state->target.c_str());
            if (linkAttributes != INVALID_FILE_ATTRIBUTES) {
                return Failure("it is a symbolic link to a file that does not exist");
            }
        }
    }
    state->folder = folder;
    // The console control handler runs on a thread of its own and waits for
    // the name to be recorded.
    const TemporaryCreation creation;
    if (!creation.started()) return Failure(ERROR_OPERATION_ABORTED);
    for (unsigned attempt = 0; attempt < 100 && !state->file.valid(); ++attempt) {
        const std::string name = options.temporaryName ? options.temporaryName(attempt) : RandomTemporaryName();
        const std::string candidate = folder + name;
        const std::wstring wide = WidePath(candidate);
        // Share-delete, so the console control handler can remove it while it is open.
        state->file.reset(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (state->file.valid()) {
            state->temporary = candidate;
            state->wideTemporary = wide;
            state->slot = RegisterTemporary(candidate.c_str());
        } else {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Failure(error);
        }
    }
    if (!state->file.valid()) return Failure(ERROR_FILE_EXISTS);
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
    if (!state_->file.Close() && status.ok) status = Failure(GetLastError());
    if (status.ok) {
        const wchar_t* target = state_->target.c_str();
        const wchar_t* temporary = state_->wideTemporary.c_str();
        if (state_->exists) {
            status = ReplaceTarget(state_->target, state_->wideTemporary, state_->attributes, state_->folder);
        } else if (!MoveFileExW(temporary, target, MOVEFILE_WRITE_THROUGH)) {
            status = Failure(GetLastError());
        }
    }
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
