/*
 * Opens folders and works on names inside them through ntdll, so that a name is resolved against
 * an open folder handle instead of a path. A folder handle from OpenFolder, or a copy of one, is
 * passed as the root directory both to the look at a name and to the rename. The ntdll calls are
 * looked up at run time, and where one is missing the caller gets ERROR_CALL_NOT_IMPLEMENTED and
 * can fall back on path-based calls. NTSTATUS failures are turned into Win32 codes, handed back
 * through `error` and not through GetLastError.
 */
#include "files/folder_relative_win.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnwell {

namespace {

// ntdll's structures and the call that opens a name relative to a folder,
// spelled out here as the import libraries do not offer them.
struct UnicodeString {
    USHORT length;  // in bytes
    USHORT maximumLength;
    PWSTR buffer;
};
struct ObjectAttributes {
    ULONG length;
    HANDLE rootDirectory;
    UnicodeString* objectName;
    ULONG attributes;
    PVOID securityDescriptor;
    PVOID securityQualityOfService;
};
struct IoStatusBlock {
    union {
        LONG status;
        PVOID pointer;
    };
    ULONG_PTR information;
};
using NtCreateFileCall = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, ObjectAttributes*, IoStatusBlock*, LARGE_INTEGER*, ULONG,
                                       ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorCall = ULONG(WINAPI*)(LONG);
constexpr ULONG kObjCaseInsensitive = 0x40, kFileOpen = 1, kFileSynchronousIoNonalert = 0x20;

using NtSetInformationFileCall = LONG(WINAPI*)(HANDLE, IoStatusBlock*, PVOID, ULONG, int);

// ntdll's calls, found once.
struct NtCalls {
    NtCreateFileCall create = nullptr;
    NtSetInformationFileCall setInformation = nullptr;
    RtlNtStatusToDosErrorCall toDos = nullptr;
};

// The static is initialised once even if several threads arrive together. GetModuleHandleW adds no
// reference, so there is nothing to free. A call that is not found stays null, and users test for
// that before calling.
const NtCalls& Nt() {
    static const NtCalls calls = [] {
        NtCalls found;
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr) return found;
        const auto get = [ntdll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(ntdll, name)); };
        found.create = reinterpret_cast<NtCreateFileCall>(get("NtCreateFile"));
        found.setInformation = reinterpret_cast<NtSetInformationFileCall>(get("NtSetInformationFile"));
        found.toDos = reinterpret_cast<RtlNtStatusToDosErrorCall>(get("RtlNtStatusToDosError"));
        return found;
    }();
    return calls;
}

// The rename structure of NtSetInformationFile: its name relative to
// RootDirectory. (SetFileInformationByHandle would do on Windows, but Wine's
// makes the name absolute against the current folder first.) The flags are
// those of its POSIX form (FileRenameInformationEx, Windows 10 from 1607 on NTFS).
struct RenameInformation {
    // The classic form reads a one-byte flag here and the extended form a 32-bit mask, so `kind`
    // decides which member is filled.
    union {
        ULONG flags;
        BOOLEAN replaceIfExists;
    };
    HANDLE rootDirectory;
    ULONG fileNameLength;  // in bytes
    WCHAR fileName[1];
};
constexpr int kFileRenameInformation = 10, kFileRenameInformationEx = 65;
constexpr ULONG kRenameReplaceIfExists = 0x1, kRenamePosixSemantics = 0x2;

// `file` must have been opened with DELETE access. `error` is written only on failure.
bool Rename(HANDLE file, HANDLE folder, const std::wstring& name, int kind, ULONG flags, DWORD* error) {
    const NtCalls& nt = Nt();
    if (nt.setInformation == nullptr || nt.toDos == nullptr) {
        *error = ERROR_CALL_NOT_IMPLEMENTED;
        return false;
    }
    // Zero-filled, and long enough because the structure already counts one character and its
    // padding. In a 64-bit build it is 24 bytes with the name at offset 20: "a.jpg" needs 30 bytes
    // and gets 34.
    std::vector<uint8_t> buffer(sizeof(RenameInformation) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
    if (kind == kFileRenameInformationEx) {
        rename->flags = flags;
    } else {
        rename->replaceIfExists = (flags & kRenameReplaceIfExists) != 0;
    }
    rename->rootDirectory = folder;
    rename->fileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->fileName, name.data(), rename->fileNameLength);
    IoStatusBlock io{};
    const LONG status = nt.setInformation(file, &io, rename, static_cast<ULONG>(buffer.size()), kind);
    // Negative NTSTATUS values are warnings and errors; zero and above count as done.
    if (status >= 0) return true;
    *error = nt.toDos(status);
    return false;
}

}  // namespace

HANDLE OpenFolder(const std::wstring& path) {
    // Backup semantics are what lets CreateFileW open a directory. Asking for FILE_ADD_FILE makes
    // a folder that refuses new files fail here, before anything is written.
    return CreateFileW(path.empty() ? L"." : path.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The caller owns the copy and closes it independently of the original. With DUPLICATE_SAME_ACCESS
// the access argument of 0 is ignored.
HANDLE CopyHandle(HANDLE folder) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), folder, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return INVALID_HANDLE_VALUE;
    }
    return copy;
}

// No option excludes directories, so one at `name` opens too and the caller has to check the
// attributes.
HANDLE OpenInFolder(HANDLE folder, const std::wstring& name, DWORD* error) {
    const NtCalls& nt = Nt();
    const auto create = nt.create;
    const auto toDos = nt.toDos;
    if (create == nullptr || toDos == nullptr) {
        *error = ERROR_CALL_NOT_IMPLEMENTED;
        return INVALID_HANDLE_VALUE;
    }
    std::wstring text = name;
    // Lengths are in bytes without a terminator: "a.jpg" gives 10.
    UnicodeString objectName{static_cast<USHORT>(text.size() * sizeof(wchar_t)),
                             static_cast<USHORT>(text.size() * sizeof(wchar_t)), text.data()};
    ObjectAttributes attributes{sizeof(ObjectAttributes), folder, &objectName, kObjCaseInsensitive, nullptr, nullptr};
    IoStatusBlock io{};
    HANDLE file = INVALID_HANDLE_VALUE;
    // kFileOpen opens only what exists and creates nothing. Synchronous I/O requires the
    // SYNCHRONIZE access asked for beside it.
    const LONG status = create(&file, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileOpen,
                               kFileSynchronousIoNonalert, nullptr, 0);
    if (status < 0) {
        *error = toDos(status);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// With `replace` the first try passes flags 0x3, without it 0x2.
bool RenameIntoFolder(HANDLE file, HANDLE folder, const std::wstring& name, bool replace, DWORD* error) {
    const ULONG flags = replace ? kRenameReplaceIfExists : 0;
    if (Rename(file, folder, name, kFileRenameInformationEx, flags | kRenamePosixSemantics, error)) return true;
    // Refused for what is there (it exists): the answer stands.
    if (*error == ERROR_ALREADY_EXISTS || *error == ERROR_FILE_EXISTS) return false;
    // Reached for other failures, such as a system that does not know the extended class. If this
    // fails as well, its code overwrites the first one in `error`.
    return Rename(file, folder, name, kFileRenameInformation, flags, error);
}

}  // namespace tarnwell
