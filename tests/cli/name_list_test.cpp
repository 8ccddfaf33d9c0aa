// The --files-from reader: names read a buffer at a time give what the list
// holds, however names fall across the reads, and a list that never ends a
// name (or holds bytes no name can) is refused where it goes wrong, without
// reading it all.
#include "cli/name_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwell::cli {
namespace {

struct Read {
    std::vector<std::string> names;
    std::string error;  // empty when the list ended
};

Read ReadAll(const std::string& bytes, bool nullSeparated) {
    std::FILE* stream = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    NameList list(stream, "list.txt", nullSeparated);
    Read read;
    std::string name;
    for (NameList::Step step; (step = list.Next(&name, &read.error)) != NameList::Step::kEnd;) {
        if (step == NameList::Step::kError) break;
        read.names.push_back(name);
    }
    std::fclose(stream);
    return read;
}

TEST(NameList, NamesAcrossManyReadsComeBackWhole) {
    // Enough names of varying length that many fall across the reader's 64 KiB reads.
    std::vector<std::string> names;
    std::string lines, entries;
    for (int k = 0; k < 30000; ++k) {
        std::string name = "pictures/" + std::string(static_cast<size_t>(k % 23), 'x') + std::to_string(k) + ".bmp";
        lines.append(name).append(k % 3 == 0 ? "\r\n" : "\n");
        entries.append(name).push_back('\0');
        names.push_back(std::move(name));
    }
    EXPECT_EQ(ReadAll(lines, false).names, names);
    EXPECT_EQ(ReadAll(entries, true).names, names);
    // The last name needs no end.
    entries.pop_back();
    EXPECT_EQ(ReadAll(entries, true).names, names);
}

TEST(NameList, BlankLinesAreSkippedAndFaultsSayWhere) {
    const std::string nul(1, '\0');
    const std::string huge(kLongestListedName + 1, 'a');
    const struct {
        std::string bytes;
        bool nullSeparated;
        std::vector<std::string> names;
        std::string error;
    } cases[] = {
        {"", false, {}, ""},
        {"\n\r\n\n", false, {}, ""},
        {"a\n\nb\r\n\r\n", false, {"a", "b"}, ""},
        {" \n", false, {" "}, ""},  // a blank is a name, not a blank line
        {"a" + nul + "b", true, {"a", "b"}, ""},
        {"a" + nul + nul + "b", true, {"a"}, "--files-from list.txt: entry 2 is empty (an empty file name)"},
        {nul, true, {}, "--files-from list.txt: entry 1 is empty (an empty file name)"},
        {"a\n\nb" + nul + "c\n", false, {"a"},
         "--files-from list.txt: line 3 holds a NUL byte, which no file name can (-0 reads names that end with NUL bytes)"},
        {"a\n" + huge, false, {"a"},
         "--files-from list.txt: line 2 is longer than " + std::to_string(kLongestListedName) +
             " bytes, which no file name is"},
        {huge, true, {}, "--files-from list.txt: entry 1 is longer than " + std::to_string(kLongestListedName) +
                             " bytes, which no file name is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        const Read read = ReadAll(c.bytes, c.nullSeparated);
        EXPECT_EQ(read.names, c.names);
        EXPECT_EQ(read.error, c.error);
    }
}

}  // namespace
}  // namespace tarnwell::cli
