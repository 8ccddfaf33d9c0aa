// OpenForReading on Windows: the name through WidePath (so a full path past
// MAX_PATH opens too), CreateFileW, and the handle handed to the C runtime.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "files/file_bytes.h"
#include "files/scoped_handle_win.h"
#include "files/wide_text_win.h"

namespace tarnwell {

namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return EIO;
    }
}

}  // namespace

FilePtr OpenForReading(const char* path, int* problem) {
    int error = 0;
    FilePtr file;
    const std::wstring wide = path != nullptr ? WidePath(path) : std::wstring();
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (wide.empty()) {
        error = ENOENT;
    } else if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = ErrnoOf(GetLastError());
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = EISDIR;
    } else {
        ScopedHandle handle(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.valid()) {
            error = ErrnoOf(GetLastError());
        } else if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
            error = ENODEV;  // a device name (NUL, CON) or a pipe
        } else {
            // From here the C runtime owns the handle: fclose closes it.
            const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_RDONLY | _O_BINARY);
            if (descriptor != -1) {
                handle.release();
                file.reset(_fdopen(descriptor, "rb"));
                if (!file) _close(descriptor);
            }
            if (!file) error = EIO;
        }
    }
    if (problem != nullptr) *problem = error;
    return file;
}

}  // namespace tarnwell
