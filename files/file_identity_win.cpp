/*
 * Opens what the path reaches and reads volume serial number, file index and size through that one
 * handle, so all three describe the same file.
 */
#include <windows.h>

#include "files/file_identity.h"
#include "files/scoped_handle_win.h"
#include "files/wide_text_win.h"

namespace tarnwell {

std::optional<FileIdentity> IdentityOf(const std::string& path, uint64_t* size) {
    if (size != nullptr) *size = 0;
    if (path.empty()) return std::nullopt;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return std::nullopt;
    // No access rights asked: any file can be examined, even one open elsewhere.
    const ScopedHandle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Folders open too, thanks to FILE_FLAG_BACKUP_SEMANTICS; without
    // FILE_FLAG_OPEN_REPARSE_POINT, links are followed to their target.
    if (!file.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file.get(), &info) != 0;
    if (!known) return std::nullopt;
    // Each half is widened before the shift, or the high bits would be lost: high 1 and low 5 give
    // 4294967301.
    if (size != nullptr) *size = (uint64_t{info.nFileSizeHigh} << 32) | uint64_t{info.nFileSizeLow};
    return FileIdentity{info.dwVolumeSerialNumber,
                        (uint64_t{info.nFileIndexHigh} << 32) | uint64_t{info.nFileIndexLow}};
}

}  // namespace tarnwell
