/*
 * Builds names by string work alone, without looking at the disk; the tool's rule and
 * LastPathComponent cut the path at the same place.
 */
#include "files/output_name.h"

#include "files/file_path.h"

namespace tarnwell {

namespace {

size_t ComponentStart(const std::string& path) { return SplitPath(path).folder.size(); }

}  // namespace

std::string DefaultOutputNameFor(const std::string& path) {
    // A shorter path keeps nothing: the unsigned subtraction would wrap.
    const size_t kept = path.size() >= 3 ? path.size() - 3 : 0;
    return path.substr(0, kept) + "jpg";
}

std::string ToolOutputNameFor(const std::string& path) {
    const size_t start = ComponentStart(path);
    const std::string component = path.substr(start);
    // Searched in the component only, so the folder's dot in "pics.old/photo" is no extension.
    const size_t dot = component.find_last_of('.');
    // "." and ".." name folders, and a leading dot starts a name, not an extension.
    const bool dotsOnly = component.find_first_not_of('.') == std::string::npos;
    if (dot == std::string::npos || dot == 0 || dotsOnly) return path + ".jpg";
    // `dot` counts from the component: "a/b.bmp" has start 2 and dot 1, so "a/b" is kept.
    return path.substr(0, start + dot) + ".jpg";
}

std::string LastPathComponent(const std::string& path) { return path.substr(ComponentStart(path)); }

}  // namespace tarnwell
