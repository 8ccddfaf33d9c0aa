/*
 * Splits a command line by Windows quoting rules and replaces file name patterns with the names
 * they match. SplitCommandLine marks an argument that holds an unquoted * or ?, and
 * ExpandWildcards looks only at marked ones, so quoting a pattern keeps it literal. The folder's
 * names come from the caller's `list`, and nothing here touches the disk itself.
 */
#include "cli/command_line.h"

#include "files/file_path.h"

#include <algorithm>

namespace tarnwell::cli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ASCII letters only, so the bytes of longer UTF-8 sequences pass unchanged and names differing in
// the case of "É" do not match.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 sequence that starts with `c` (1 for any other byte).
size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2) return 2;
    return 1;
}

// Matches the pattern from `pi` on against the name from `ni` on; both must be used up together.
bool Match(const std::string& p, size_t pi, const std::string& n, size_t ni) {
    while (pi < p.size()) {
        if (p[pi] == '*') {
            while (pi < p.size() && p[pi] == '*') ++pi;
            if (pi == p.size()) return true;
            // Lets the star take ever more bytes and tries the rest of the pattern after each:
            // "*.jpg" on "a.jpg" fails with none taken and matches with one.
            for (size_t k = ni; k <= n.size(); ++k) {
                if (Match(p, pi, n, k)) return true;
            }
            return false;
        }
        if (ni >= n.size()) return false;
        if (p[pi] == '?') {
            // One ? stands for a whole UTF-8 character; the minimum keeps a sequence cut short
            // from running past the name's end.
            ni += std::min(SequenceLength(static_cast<unsigned char>(n[ni])), n.size() - ni);
            ++pi;
        } else {
            if (Lower(p[pi]) != Lower(n[ni])) return false;
            ++pi;
            ++ni;
        }
    }
    return ni == n.size();
}

}  // namespace

std::vector<CommandLineArgument> SplitCommandLine(const std::string& line) {
    std::vector<CommandLineArgument> arguments;
    size_t i = 0;
    // The program's name: quotes group, nothing is escaped.
    CommandLineArgument program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else {
            program.text += line[i];
        }
    }
    arguments.push_back(program);
    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        CommandLineArgument argument;
        quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            const char c = line[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    // Backslashes before a quote count in pairs: three and a quote give one
                    // backslash and a literal quote, two give one backslash and a quote that
                    // groups.
                    argument.text.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument.text += '"';
                        ++i;
                    }
                    // An even count leaves the quote to the next turn, which opens or closes.
                } else {
                    argument.text.append(slashes, '\\');
                }
            } else if (c == '"') {
                // Inside quotes a doubled quote is one literal quote and the group stays open:
                // "a""b" gives a"b.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.text += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                if (!quoted && (c == '*' || c == '?')) argument.wildcard = true;
                argument.text += c;
                ++i;
            }
        }
        // Added even when empty, so a bare pair of quotes still yields an argument.
        arguments.push_back(argument);
    }
    return arguments;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) { return Match(pattern, 0, name, 0); }

std::vector<std::string> ExpandWildcards(const std::vector<CommandLineArgument>& arguments, const FolderLister& list) {
    std::vector<std::string> expanded;
    for (const CommandLineArgument& argument : arguments) {
        const std::string& text = argument.text;
        const auto [folder, pattern] = SplitPath(text, kWindowsSeparators);
        // Patterns work in the last part of a path only; with one in the folder the text is passed
        // on as it stands.
        if (!argument.wildcard || folder.find_first_of("*?") != std::string::npos) {
            expanded.push_back(text);
            continue;
        }
        std::vector<std::string> names;
        for (const std::string& name : list(folder)) {
            // A plain * would match the two folder entries as well.
            if (name != "." && name != ".." && WildcardMatch(pattern, name)) names.push_back(name);
        }
        if (names.empty()) {
            expanded.push_back(text);
            continue;
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            std::string la = a, lb = b;
            std::transform(la.begin(), la.end(), la.begin(), Lower);
            std::transform(lb.begin(), lb.end(), lb.begin(), Lower);
            // Names equal but for case fall back to byte order, which makes the result independent
            // of the order `list` gives.
            return la != lb ? la < lb : a < b;
        });
        for (const std::string& name : names) expanded.push_back(folder + name);
    }
    return expanded;
}

}  // namespace tarnwell::cli
