/*
 * Builds a path's key from its resolved folder, remembered in `folders_`, and its last name,
 * joined unresolved. A folder link that changes after its first use is therefore not noticed by
 * the same PathKeys.
 */
#include "files/file_identity.h"

#include <cwctype>
#include <system_error>

namespace tarnwell {

namespace fs = std::filesystem;

namespace {

fs::path Resolved(const fs::path& absolute) {
    std::error_code error;
    fs::path normal = fs::weakly_canonical(absolute, error);
    // When links cannot be resolved, the path is only tidied as text.
    return error ? absolute.lexically_normal() : normal;
}

fs::path::string_type Key(const fs::path& normal) {
    fs::path::string_type key = normal.native();
#ifdef _WIN32
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
#endif
    return key;
}

}  // namespace

fs::path::string_type PathKeys::operator()(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    const fs::path name = absolute.filename();
    // Such an ending is no file name to join to a folder: "a/.." would keep its ".." in the key,
    // so the whole path is resolved.
    if (name.empty() || name == "." || name == "..") return Key(Resolved(absolute));
    const fs::path::string_type folder = absolute.parent_path().native();
    auto known = folders_.find(folder);
    if (known == folders_.end()) known = folders_.emplace(folder, Resolved(absolute.parent_path())).first;
    return Key(known->second / name);
}

}  // namespace tarnwell
