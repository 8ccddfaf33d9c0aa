// File names as the program holds them: 8-bit strings that the C library's
// fopen takes, split into folder and name by one rule, and turned into
// std::filesystem paths.
#pragma once

#include <filesystem>
#include <string>

namespace tarnwell {

// The characters that end a folder in a path.
constexpr const char* kPosixSeparators = "/";
// '/', '\' and a drive's ':', on every system: for names that follow
// Windows's rules wherever they are handled (its command lines).
constexpr const char* kWindowsSeparators = "/\\:";
#ifdef _WIN32
constexpr const char* kNativeSeparators = kWindowsSeparators;
#else
constexpr const char* kNativeSeparators = kPosixSeparators;
#endif

// A path cut after its last separator: `folder` keeps that separator
// ("a/b.jpg" gives "a/" and "b.jpg", "C:x.jpg" gives "C:" and "x.jpg" with
// Windows's separators); a path without one is all `name`.
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts SplitPath(const std::string& path, const char* separators = kNativeSeparators);

// `path` with the platform's own separator: on Windows every '/' becomes '\',
// as the system writes its paths; elsewhere `path` as it is.
inline std::string WithNativeSeparators(std::string path) {
#ifdef _WIN32
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
#endif
    return path;
}

// On Windows the program's strings are UTF-8 (the manifests set the process
// code page to UTF-8, and the tool reads its wide command line into UTF-8),
// while std::filesystem would take a plain string byte by byte: non-ASCII
// names would name other files.
inline std::filesystem::path FileSystemPath(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

}  // namespace tarnwell
