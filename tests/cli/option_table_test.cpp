#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <set>

#include "cli/help_text.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

constexpr Command kCommands[] = {Command::kInfo, Command::kCurve, Command::kEncode};

// A command line of `command` that is complete but for `option value`.
std::vector<std::string> LineWith(Command command, const std::string& option, const std::string& value) {
    std::vector<std::string> args = {CommandName(command), "a.bmp", option + "=" + value};
    if (command == Command::kEncode && option != "--quality" && option != "--size" && option != "--max-size") {
        args.insert(args.end(), {"--max-size", "5"});
    }
    return args;
}

// The parser takes each number's range from its row: both ends pass, one
// beyond either end is refused with the row's range in the message.
TEST(OptionTable, TheParserKeepsEveryRowsRange) {
    for (const OptionRow& row : OptionRows()) {
        if (!TakesNumber(row)) continue;
        SCOPED_TRACE(row.longName);
        for (Command command : kCommands) {
            if ((row.commands & CommandBit(command)) == 0) continue;
            CliOptions options;
            std::string error;
            for (int64_t inside : {row.low, row.high}) {
                EXPECT_TRUE(ParseCommandLine(LineWith(command, row.longName, std::to_string(inside)), &options, &error))
                    << error;
            }
            const std::string range = "from " + std::to_string(row.low) + " to " + std::to_string(row.high);
            for (int64_t outside : {row.low - 1, row.high + 1}) {
                EXPECT_FALSE(ParseCommandLine(LineWith(command, row.longName, std::to_string(outside)), &options, &error));
                EXPECT_NE(error.find(range), std::string::npos) << error;
            }
        }
    }
}

// A row's default is what a command line without the option gets.
TEST(OptionTable, AnOptionLeftOutTakesItsRowsDefault) {
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"curve", "a.bmp"}, &options, &error)) << error;
    const OptionRow* percent = FindOption("--sample-percent");
    ASSERT_NE(percent, nullptr);
    ASSERT_TRUE(percent->defaultValue);
    EXPECT_EQ(options.samplePercent, *percent->defaultValue);
}

// Every option is listed, with its names, in the help of each command that
// takes it and in no other; notes are no options.
TEST(OptionTable, EachCommandsHelpListsExactlyItsOptions) {
    std::set<std::string> names;
    for (const OptionRow& row : OptionRows()) {
        SCOPED_TRACE(row.longName);
        EXPECT_NE(*row.help, '\0');
        if (row.id == OptionId::kNote) {
            EXPECT_EQ(FindOption(row.longName), nullptr);
            continue;
        }
        EXPECT_TRUE(names.insert(row.longName).second);
        if (row.shortName != nullptr) {
            EXPECT_TRUE(names.insert(row.shortName).second);
        }
        EXPECT_EQ(FindOption(row.longName), &row);
        // The help shows no placeholder the row cannot fill.
        EXPECT_EQ(OptionHelp(row).find('{'), std::string::npos) << OptionHelp(row);
        for (Command command : kCommands) {
            const std::string listed = "\n  " + OptionLabel(row) + " ";
            const bool takes = (row.commands & CommandBit(command)) != 0;
            EXPECT_EQ(HelpText(command).find(listed) != std::string::npos, takes) << CommandName(command);
        }
    }
}

// A dictionary line: the word in double quotes. Appended piece by piece: GCC 12
// warns falsely (-Wrestrict) about the chain of operator+ in release builds.
std::string DictionaryEntry(const char* word) {
    std::string entry = "\"";
    entry += word;
    entry += "\"\n";
    return entry;
}

// The command-line fuzzer's dictionary names every option, so that a new row
// is fuzzed from the start.
TEST(OptionTable, TheFuzzDictionaryNamesEveryOption) {
    const std::vector<uint8_t> bytes = test::ReadFile(std::string(TARNWELL_SOURCE_DIR) + "/tests/fuzz/command_line.dict");
    const std::string dictionary(bytes.begin(), bytes.end());
    ASSERT_FALSE(dictionary.empty());
    for (const OptionRow& row : OptionRows()) {
        if (row.id == OptionId::kNote) continue;
        EXPECT_NE(dictionary.find(DictionaryEntry(row.longName)), std::string::npos) << row.longName;
        if (row.shortName != nullptr) {
            EXPECT_NE(dictionary.find(DictionaryEntry(row.shortName)), std::string::npos) << row.shortName;
        }
    }
}

// The lines from "usage:" to the first empty line of `text`.
std::string UsageLines(const std::string& text) {
    const size_t start = text.find("usage: ");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find("\n\n", start) + 1 - start);
}

// The README's usage had lost [--predict]: it must be the one --help prints.
TEST(OptionTable, TheReadmesUsageIsTheHelpsUsage) {
    const std::vector<uint8_t> bytes = test::ReadFile(std::string(TARNWELL_SOURCE_DIR) + "/README.md");
    ASSERT_FALSE(bytes.empty());
    const std::string readme(bytes.begin(), bytes.end());
    const size_t section = readme.find("\n## Command-line tool\n");
    ASSERT_NE(section, std::string::npos);
    const size_t block = readme.find("```text\n", section);
    ASSERT_NE(block, std::string::npos);
    const size_t start = block + 8;
    const std::string shown = readme.substr(start, readme.find("```", start) - start) + "\n";
    EXPECT_EQ(UsageLines(shown), UsageLines(HelpText(Command::kNone)));
    EXPECT_FALSE(UsageLines(shown).empty());
}

}  // namespace
}  // namespace tarnwell::cli
