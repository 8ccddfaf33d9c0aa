// File names as the program holds them (8-bit strings that the C library's
// fopen takes) turned into std::filesystem paths. On Windows the strings are
// UTF-8 (the manifests set the process code page to UTF-8, and the tool reads
// its wide command line into UTF-8), while std::filesystem would take a plain
// string byte by byte: non-ASCII names would name other files.
#pragma once

#include <filesystem>
#include <string>

namespace tarnwell {

inline std::filesystem::path FileSystemPath(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

}  // namespace tarnwell
