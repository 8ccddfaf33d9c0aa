/*
 * Builds the help pages, the short usage and the version line as whole strings; nothing is printed
 * here. A page is joined from the shared texts and the option rows: usage and description, option
 * groups as a title plus aligned rows, then the reading, common and status sections. A command's
 * page is returned from the switch in HelpText, while Command::kNone leaves it for the page about
 * the whole tool.
 */
#include "cli/help_text.h"

#include <algorithm>

#include "cli/help_pieces.h"
#include "cli/option_table.h"
#include "resources/version.h"

namespace tarnwell::cli {

namespace {

std::string CommandUsage(Command command) { return std::string(TARNWELL_PROGRAM_NAME " ") + TextOf(command).usage; }

std::string Synopsis() {
    std::string text;
    // The seven spaces are as wide as "usage: ", so the program's names line up. No line end is
    // added after a usage, so each usage text must bring its own.
    for (const CommandText& c : CommandTexts()) text += (text.empty() ? "usage: " : "       ") + CommandUsage(c.command);
    return text + kListNote;
}

// The help lines of the rows in `group`: the label, then the help in a
// column of its own from column 18 (after two spaces when the label is wider).
std::string OptionLines(OptionGroup group) {
    constexpr size_t kHelpColumn = 18;
    std::string text;
    for (const OptionRow& row : OptionRows()) {
        if (row.group != group) continue;
        std::string line = "  " + OptionLabel(row);
        // A line of 12 characters gets 6 spaces and one of 16 gets 2; one of 17 also gets 2, and
        // its help then starts at column 19.
        line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "  ";
        const std::string help = OptionHelp(row);
        // With <= an empty help still prints its label once. The last piece has no line end to
        // find, so min stops it at the text's size.
        for (size_t start = 0; start <= help.size();) {
            const size_t end = std::min(help.find('\n', start), help.size());
            text += (start == 0 ? line : std::string(kHelpColumn, ' ')) + help.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return text;
}

// A group's title and its options.
std::string Group(OptionGroup group) { return GroupTitle(group) + OptionLines(group); }

std::string Common() { return Group(OptionGroup::kCommon) + kCommonNotes; }

std::string Reading() { return Group(OptionGroup::kReading) + kReadsNotes; }

}  // namespace

std::string HelpText(Command command) {
    const CommandText& text = TextOf(command);
    switch (command) {
        case Command::kInfo:
            return CommandUsage(command) + text.description + "\n" + Reading() + "\n" + Common() + "\n" + kStatusNotes;
        case Command::kCurve:
            return CommandUsage(command) + text.description + Group(OptionGroup::kSampling) + text.json + "\n" +
                   Reading() + "\n" + Common() + "\n" + kStatusNotes;
        case Command::kEncode:
            return CommandUsage(command) + text.description + Group(OptionGroup::kMode) +
                   Group(OptionGroup::kCoding) + Group(OptionGroup::kDestination) + Group(OptionGroup::kSampling) + text.json + "\nA photo under an upload limit:\n" + kUploadNote + "\n" +
                   Reading() + "\n" + Common() + "\n" + kStatusNotes;
        case Command::kNone: break;
    }
    std::string commands;
    for (const CommandText& c : CommandTexts()) {
        if (c.command == Command::kNone) continue;
        const std::string name = CommandName(c.command);
        // Summaries start at column 10, as their continuation lines do. The subtraction is
        // unsigned, so a command name may have at most 8 characters.
        commands += "  " + name + std::string(8 - name.size(), ' ') + c.summary;
    }
    return VersionText() + ": " + kProgramSummary + ".\n\n" + Synopsis() + "\nCommands:\n" + commands +
           "\n'" TARNWELL_PROGRAM_NAME " help COMMAND' or '" TARNWELL_PROGRAM_NAME
           " COMMAND --help' shows a command's options.\n\n" + Reading() + "\n" + Common() + "\n" + kStatusNotes;
}

std::string UsageText() { return Synopsis() + "Try '" TARNWELL_PROGRAM_NAME " --help' for more.\n"; }

std::string VersionText() { return std::string(TARNWELL_PROGRAM_NAME " ") + TARNWELL_VERSION_TEXT; }

}  // namespace tarnwell::cli
