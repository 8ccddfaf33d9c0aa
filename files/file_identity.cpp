#include "files/file_identity.h"

#include <cwctype>
#include <system_error>

namespace tarnwell {

namespace fs = std::filesystem;

fs::path::string_type PathKey(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    fs::path normal = fs::weakly_canonical(absolute, error);
    if (error) normal = absolute.lexically_normal();
    fs::path::string_type key = normal.native();
#ifdef _WIN32
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
#endif
    return key;
}

}  // namespace tarnwell
