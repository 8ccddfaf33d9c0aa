// The Windows command line: one string that the program splits into
// arguments itself, and wildcards that the program expands itself. Plain
// text rules, so they are built and tested on every system.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnwell::cli {

struct CommandLineArgument {
    std::string text;
    bool wildcard = false;  // holds a * or ? outside quotes
};

// Splits a command line as the Microsoft C runtime does: blanks separate
// arguments outside double quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes, 2n+1 give n and a literal
// quote; "" inside quotes is a literal quote; other backslashes are plain.
// The program's name comes first, taken up to the first blank outside
// quotes, its backslashes as they are.
std::vector<CommandLineArgument> SplitCommandLine(const std::string& line);

// True when `name` matches `pattern`: * any run of characters, ? one
// character (one UTF-8 sequence), letters A to Z in either case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// The names in a folder ("" the current one), without "." and "..".
using FolderLister = std::function<std::vector<std::string>(const std::string& folder)>;

// The arguments with each wildcard argument replaced by the sorted paths of
// the files its last component matches in its folder. An argument that
// matches nothing, or has a wildcard in its folder part, stays as it was.
std::vector<std::string> ExpandWildcards(const std::vector<CommandLineArgument>& arguments, const FolderLister& list);

}  // namespace tarnwell::cli
