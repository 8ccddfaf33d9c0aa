#include "cli/help_text.h"

#include <algorithm>

#include "cli/option_table.h"
#include "resources/version.h"

namespace tarnwell::cli {

namespace {

constexpr const char* kSynopsis =
    "usage: " TARNWELL_PROGRAM_NAME " info FILE.bmp... [--json]\n"
    "       " TARNWELL_PROGRAM_NAME " curve FILE.bmp... [--sample-percent P] [--seed N] [--json]\n"
    "       " TARNWELL_PROGRAM_NAME " encode FILE.bmp... (-q QUALITY [--predict] | -s KBYTES | --max-size KBYTES)\n"
    "                [-o OUT.jpg | --out-dir DIR] [--force] [--sample-percent P] [--seed N] [--json]\n"
    "       " TARNWELL_PROGRAM_NAME " help [COMMAND] | --help | --version\n";

constexpr const char* kCommonNotes =
    "Options take their value as --name=value or --name value (-q75 or -q 75).\n"
    "A FILE of - is standard input: the BMP is read whole from it.\n"
    TARNWELL_PROGRAM_NAME "-cli.exe, the Windows build, expands * and ? in its file names\n"
    "itself (not within quotes) and takes names in any language.\n";

constexpr const char* kInfo =
    TARNWELL_PROGRAM_NAME " info FILE.bmp... [--json]\n"
    "Prints what the window's Image Information shows for each picture: its\n"
    "file name, the size of its bitmap file, its height, width and bit count.\n"
    "It reads the pixels only: no rectangles are sampled.\n"
    "--json members: path, side, bitCount, bitmapBytes.\n";

constexpr const char* kCurve =
    TARNWELL_PROGRAM_NAME " curve FILE.bmp... [--sample-percent P] [--seed N] [--json]\n"
    "Prints the rate curve of each 8-bit picture: bits per pixel at the qualities\n"
    "10, 20, ..., 100, measured on a random sample of its 16x16 rectangles, and\n"
    "the file size each predicts. 16 and 24-bit pictures have no curve.\n";

constexpr const char* kCurveJson =
    "--json members: path, side, bitCount, sampleCount, points (quality,\n"
    "bitsPerPixel, predictedBytes).\n";

constexpr const char* kEncode =
    TARNWELL_PROGRAM_NAME " encode FILE.bmp... (-q QUALITY [--predict] | -s KBYTES | --max-size KBYTES)\n"
    "                [-o OUT.jpg | --out-dir DIR] [--force] [--sample-percent P]\n"
    "                [--seed N] [--json]\n"
    "Writes each 8-bit (grey) or 24-bit (colour) picture as a baseline JPEG file.\n"
    "One mode, a KByte being 1024 bytes:\n";

constexpr const char* kEncodeJson =
    "--json members: path, output, side, bitCount, mode (quality, size or\n"
    "max-size), quality, bytes, target (bytes), ratio (bytes / target),\n"
    "predictedBytes (the rate curve's: 8-bit with -s, --max-size or -q --predict,\n"
    "24-bit with --max-size), codings (--max-size);\n"
    "null where a member does not apply. A failed input: path, error.\n";

constexpr const char* kStatus =
    "Each input's line is printed as soon as it and the inputs before it are done,\n"
    "in the order of the inputs; messages go to stderr and begin with \"" TARNWELL_PROGRAM_NAME ": \"\n"
    "and the file. A batch shows its progress on stderr when that is a terminal.\n"
    "Exit status: 0 every input done, 1 any failed, 2 a usage error.\n";

// The help lines of the rows in `group`: the label, then the help in a
// column of its own from column 18 (after two spaces when the label is wider).
std::string OptionLines(OptionGroup group) {
    constexpr size_t kHelpColumn = 18;
    std::string text;
    for (const OptionRow& row : OptionRows()) {
        if (row.group != group) continue;
        std::string line = "  " + OptionLabel(row);
        line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "  ";
        const std::string help = OptionHelp(row);
        for (size_t start = 0; start <= help.size();) {
            const size_t end = std::min(help.find('\n', start), help.size());
            text += (start == 0 ? line : std::string(kHelpColumn, ' ')) + help.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return text;
}

std::string Common() { return "Options of every command:\n" + OptionLines(OptionGroup::kCommon) + kCommonNotes; }

std::string Sampling() { return "Sampling:\n" + OptionLines(OptionGroup::kSampling); }

}  // namespace

std::string HelpText(Command command) {
    switch (command) {
        case Command::kInfo: return std::string(kInfo) + "\n" + Common() + "\n" + kStatus;
        case Command::kCurve: return kCurve + Sampling() + kCurveJson + "\n" + Common() + "\n" + kStatus;
        case Command::kEncode:
            return kEncode + OptionLines(OptionGroup::kMode) + "Where the file goes:\n" +
                   OptionLines(OptionGroup::kOutput) + Sampling() + kEncodeJson + "\n" + Common() + "\n" + kStatus;
        case Command::kNone: break;
    }
    return VersionText() + ": BMP pictures to baseline JPEG files, by quality or by size.\n\n" + kSynopsis +
           "\nCommands:\n"
           "  info    what Image Information shows for each picture\n"
           "  curve   the rate curve of each 8-bit picture and the sizes it predicts\n"
           "  encode  each picture as a JPEG file: by quality (-q), by the rate curve's\n"
           "          prediction for a size (-s), or the highest quality that fits (--max-size)\n"
           "\n'" TARNWELL_PROGRAM_NAME " help COMMAND' or '" TARNWELL_PROGRAM_NAME " COMMAND --help' shows a command's options.\n\n" +
           Common() + "\n" + kStatus;
}

std::string UsageText() { return std::string(kSynopsis) + "Try '" TARNWELL_PROGRAM_NAME " --help' for more.\n"; }

std::string VersionText() { return std::string(TARNWELL_PROGRAM_NAME " ") + TARNWELL_VERSION_TEXT; }

}  // namespace tarnwell::cli
