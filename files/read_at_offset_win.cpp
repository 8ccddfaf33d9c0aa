// ReadAtOffset on Windows: ReadFile at an offset given in an OVERLAPPED
// record, on the stream's handle.
#include <windows.h>
#include <io.h>

#include "files/file_bytes.h"

namespace tarnwell {

size_t ReadAtOffset(std::FILE* f, int64_t offset, void* out, size_t count) {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (file == INVALID_HANDLE_VALUE || offset < 0) return 0;
    size_t done = 0;
    while (done < count) {
        const uint64_t at = static_cast<uint64_t>(offset) + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD ask = count - done > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(count - done);
        DWORD got = 0;
        if (!ReadFile(file, static_cast<char*>(out) + done, ask, &got, &where) || got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace tarnwell
