// The Windows command line as the tool splits and expands it, on every
// system (the rules are text rules; the folder listing is a fake).
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <map>

namespace tarnwell::cli {
namespace {

TEST(SplitCommandLine, FollowsTheCRuntimeRules) {
    const struct {
        std::string line;
        std::vector<std::string> arguments;  // the program's name first
        std::vector<bool> wildcards;
    } cases[] = {
        {"tarnwell-cli.exe info a.bmp", {"tarnwell-cli.exe", "info", "a.bmp"}, {false, false, false}},
        {"\"C:\\Program Files\\t.exe\"  encode\t-q 5", {"C:\\Program Files\\t.exe", "encode", "-q", "5"},
         {false, false, false, false}},
        {"t \"two words.bmp\" x\"y z\"w", {"t", "two words.bmp", "xy zw"}, {false, false, false}},
        // Backslashes are plain unless a quote follows them.
        {"t C:\\pics\\ a\\\\b", {"t", "C:\\pics\\", "a\\\\b"}, {false, false, false}},
        {"t a\\\"b \"c\\\\\" d", {"t", "a\"b", "c\\", "d"}, {false, false, false, false}},
        {"t \"a\"\"b\" \"\"", {"t", "a\"b", ""}, {false, false, false}},
        // Only unquoted * and ? are wildcards.
        {"t *.bmp \"*.bmp\" dir\\?.bmp \"a b\"*", {"t", "*.bmp", "*.bmp", "dir\\?.bmp", "a b*"},
         {false, true, false, true, true}},
        {"t Bild_\xc3\xbc.bmp", {"t", "Bild_\xc3\xbc.bmp"}, {false, false}},
        {"t", {"t"}, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<CommandLineArgument> split = SplitCommandLine(c.line);
        ASSERT_EQ(split.size(), c.arguments.size());
        for (size_t i = 0; i < split.size(); ++i) {
            EXPECT_EQ(split[i].text, c.arguments[i]) << i;
            EXPECT_EQ(split[i].wildcard, c.wildcards[i]) << i;
        }
    }
}

TEST(ExpandWildcards, MatchesTheLastComponentInItsFolderSorted) {
    const std::map<std::string, std::vector<std::string>> folders = {
        {"", {"b.bmp", "A.BMP", "c.bmp.txt", "Bild_\xc3\xbc.bmp", "x.jpg", "ab.bmp"}},
        {"pics\\", {"one.bmp", "two.bmp"}},
        {"C:", {"d.bmp"}},
    };
    const FolderLister list = [&](const std::string& folder) {
        const auto found = folders.find(folder);
        return found == folders.end() ? std::vector<std::string>{} : found->second;
    };
    const struct {
        std::vector<CommandLineArgument> arguments;
        std::vector<std::string> expanded;
    } cases[] = {
        {{{"*.bmp", true}}, {"A.BMP", "ab.bmp", "b.bmp", "Bild_\xc3\xbc.bmp"}},
        {{{"?.bmp", true}}, {"A.BMP", "b.bmp"}},
        {{{"Bild_?.bmp", true}}, {"Bild_\xc3\xbc.bmp"}},  // ? is one character, not one byte
        {{{"pics\\*", true}, {"-q", false}}, {"pics\\one.bmp", "pics\\two.bmp", "-q"}},
        {{{"pics/t*.bmp", true}}, {"pics/t*.bmp"}},  // no such folder listed: kept
        {{{"C:*.bmp", true}}, {"C:d.bmp"}},
        // No match, a quoted pattern, a wildcard in a folder: kept as given.
        {{{"*.gif", true}}, {"*.gif"}},
        {{{"*.bmp", false}}, {"*.bmp"}},
        {{{"p*\\one.bmp", true}}, {"p*\\one.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0].text);
        EXPECT_EQ(ExpandWildcards(c.arguments, list), c.expanded);
    }
    EXPECT_TRUE(WildcardMatch("*a*b*", "xaxxbx"));
    EXPECT_FALSE(WildcardMatch("*.bmp", "a.bmpx"));
    EXPECT_FALSE(WildcardMatch("a?", "a"));
}

}  // namespace
}  // namespace tarnwell::cli
