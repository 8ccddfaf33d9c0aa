#include "cli/help_text.h"

#include <algorithm>

#include "cli/option_table.h"
#include "resources/version.h"

namespace tarnwell::cli {

namespace {

constexpr const char* kSynopsis =
    "usage: " TARNWELL_PROGRAM_NAME " info FILE... [--json]\n"
    "       " TARNWELL_PROGRAM_NAME " curve FILE... [--sample-percent P] [--seed N] [--json]\n"
    "       " TARNWELL_PROGRAM_NAME " encode FILE... (-q QUALITY [--predict] | -s KBYTES | --max-size KBYTES)\n"
    "                [-o OUT.jpg | --out-dir DIR | --suffix TEXT] [--force] [--strip]\n"
    "                [--sample-percent P] [--seed N] [--json]\n"
    "       " TARNWELL_PROGRAM_NAME " help [COMMAND] | --help | --version\n";

constexpr const char* kCommonNotes =
    "Options take their value as --name=value or --name value (-q75 or -q 75).\n"
    "A FILE of - is standard input: the picture is read whole from it.\n"
    TARNWELL_PROGRAM_NAME "-cli.exe, the Windows build, expands * and ? in its file names\n"
    "itself (not within quotes) and takes names in any language.\n";

constexpr const char* kReads =
    "What the tool reads, known from a file's first bytes, never its name:\n"
    "  BMP    any width and height; 1, 4 and 8-bit palettes (plain or RLE),\n"
    "         16 and 32-bit (5-5-5, 5-6-5, colour masks), 24-bit; top-down\n"
    "         rows; Windows and OS/2 headers. An 8-bit BMP whose palette is\n"
    "         all grey is coded grey through its palette, one with a colour\n"
    "         palette in colour, its pixels through the palette (as cjpeg\n"
    "         codes it); --palette-index keeps the window's rule\n"
    "  PNG    every colour type and bit depth, interlaced, transparency\n"
    "  JPEG   baseline and progressive, grey or colour (not CMYK or YCCK)\n"
    "  PGM, PPM  binary (P5, P6), any maxval\n"
    "Sides may be 1 to 65500 pixels. 16-bit samples are rounded to 8 bits.\n"
    "Grey pictures (grey PNG or JPEG, PGM, a BMP with a grey palette) are\n"
    "coded as grey, the rest as colour. The window opens square BMPs only.\n";

constexpr const char* kInfo =
    TARNWELL_PROGRAM_NAME " info FILE... [--json]\n"
    "Prints what the window's Image Information shows for each picture: its\n"
    "file name, the size of its bitmap file (as an uncompressed BMP of the\n"
    "picture the tool codes), its height, width and bit count (8 grey, 24\n"
    "colour). It reads the pixels only: no rectangles are sampled.\n"
    "--json members: path, side (null unless square), width, height,\n"
    "bitCount, bitmapBytes.\n";

constexpr const char* kCurve =
    TARNWELL_PROGRAM_NAME " curve FILE... [--sample-percent P] [--seed N] [--json]\n"
    "Prints the rate curve of each grey picture: bits per pixel at the qualities\n"
    "10, 20, ..., 100, measured on a random sample of the whole 16x16 rectangles\n"
    "of its grid (width / 16 by height / 16), and the file size each predicts.\n"
    "Colour pictures have no curve.\n";

constexpr const char* kCurveJson =
    "--json members: path, side (null unless square), width, height, bitCount,\n"
    "sampleCount, points (quality, bitsPerPixel, predictedBytes).\n";

constexpr const char* kEncode =
    TARNWELL_PROGRAM_NAME " encode FILE... (-q QUALITY [--predict] | -s KBYTES | --max-size KBYTES)\n"
    "                [-o OUT.jpg | --out-dir DIR | --suffix TEXT] [--force] [--strip]\n"
    "                [--sample-percent P] [--seed N] [--json]\n"
    "Writes each picture as a baseline JPEG file, grey or colour as it reads.\n"
    "One mode, a KByte being 1024 bytes:\n";

constexpr const char* kEncodeJson =
    "--json members: path, output, side (null unless square), width, height,\n"
    "bitCount, mode (quality, size or max-size), quality, bytes, target (bytes),\n"
    "ratio (bytes / target),\n"
    "predictedBytes (the rate curve's: grey with -s, --max-size or -q --predict,\n"
    "colour with --max-size), codings (--max-size);\n"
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

std::string Reading() { return "Reading pictures:\n" + OptionLines(OptionGroup::kReading) + kReads; }

}  // namespace

std::string HelpText(Command command) {
    switch (command) {
        case Command::kInfo: return std::string(kInfo) + "\n" + Reading() + "\n" + Common() + "\n" + kStatus;
        case Command::kCurve:
            return kCurve + Sampling() + kCurveJson + "\n" + Reading() + "\n" + Common() + "\n" + kStatus;
        case Command::kEncode:
            return kEncode + OptionLines(OptionGroup::kMode) + "Where the file goes:\n" +
                   OptionLines(OptionGroup::kOutput) + Sampling() + kEncodeJson + "\n" + Reading() + "\n" + Common() +
                   "\n" + kStatus;
        case Command::kNone: break;
    }
    return VersionText() + ": pictures (BMP, PNG, JPEG, PPM/PGM) to baseline JPEG files, by quality or by size.\n\n" + kSynopsis +
           "\nCommands:\n"
           "  info    what Image Information shows for each picture\n"
           "  curve   the rate curve of each grey picture and the sizes it predicts\n"
           "  encode  each picture as a JPEG file: by quality (-q), by the rate curve's\n"
           "          prediction for a size (-s), or the highest quality that fits (--max-size)\n"
           "\n'" TARNWELL_PROGRAM_NAME " help COMMAND' or '" TARNWELL_PROGRAM_NAME " COMMAND --help' shows a command's options.\n\n" +
           Reading() + "\n" + Common() + "\n" + kStatus;
}

std::string UsageText() { return std::string(kSynopsis) + "Try '" TARNWELL_PROGRAM_NAME " --help' for more.\n"; }

std::string VersionText() { return std::string(TARNWELL_PROGRAM_NAME " ") + TARNWELL_VERSION_TEXT; }

}  // namespace tarnwell::cli
