// MappedFile on Windows: a copy-on-write view of the file. The system
// refuses to shorten a file while a view of it exists, so a mapping here is
// never cut.
#include <windows.h>
#include <io.h>

#include "files/mapped_file.h"
#include "files/scoped_handle_win.h"

namespace tarnwell {

std::shared_ptr<MappedFile> MappedFile::Map(std::FILE* f, uint64_t size) {
    if (f == nullptr || size == 0 || size > SIZE_MAX / 2) return nullptr;
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // The section as long as the file was when its size was taken, so that
    // a file grown since is read as it was.
    ScopedHandle section(CreateFileMappingW(file, nullptr, PAGE_WRITECOPY, static_cast<DWORD>(size >> 32),
                                            static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr));
    if (!section.valid()) return nullptr;
    // The view keeps the section: its handle is closed here.
    void* data = MapViewOfFile(section.get(), FILE_MAP_COPY, 0, 0, static_cast<SIZE_T>(size));
    if (data == nullptr) return nullptr;
    return std::shared_ptr<MappedFile>(new MappedFile(static_cast<uint8_t*>(data), static_cast<size_t>(size), -1));
}

MappedFile::~MappedFile() { UnmapViewOfFile(data_); }

bool MappedFile::Cut() const { return false; }

}  // namespace tarnwell
