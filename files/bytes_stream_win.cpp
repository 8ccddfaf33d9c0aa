// A read-only stream over bytes in memory, on Windows: the C runtime has no
// memory stream, so the bytes go into a temporary file that the system
// deletes when the stream is closed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "files/file_bytes.h"
#include "files/scoped_handle_win.h"

namespace tarnwell {

namespace {

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

FilePtr OpenBytesForReading(const std::vector<uint8_t>& bytes) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"twl", 0, name) == 0) return nullptr;
    ScopedHandle file(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file.valid()) {
        DeleteFileW(name);
        return nullptr;
    }
    if (!WriteAll(file.get(), bytes) || SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return nullptr;
    }
    // From here the C runtime owns the handle: fclose closes it, and the
    // system deletes the file.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (descriptor == -1) return nullptr;
    file.release();
    std::FILE* f = _fdopen(descriptor, "rb");
    if (f == nullptr) _close(descriptor);
    return FilePtr(f);
}

}  // namespace tarnwell
