#include "cli/help_pieces.h"

#include "resources/version.h"

namespace tarnwell::cli {

namespace {

constexpr CommandText kCommandTexts[] = {
    {Command::kInfo, "info FILE.bmp... [--json]\n", "what Image Information shows for each picture\n",
     "Prints what the window's Image Information shows for each picture: its\n"
     "file name, the size of its bitmap file, its height, width and bit count.\n"
     "It reads the pixels only: no rectangles are sampled.\n"
     "--json members: path, side, bitCount, bitmapBytes.\n",
     ""},
    {Command::kCurve, "curve FILE.bmp... [--sample-percent P] [--seed N] [--json]\n",
     "the rate curve of each 8-bit picture and the sizes it predicts\n",
     "Prints the rate curve of each 8-bit picture: bits per pixel at the qualities\n"
     "10, 20, ..., 100, measured on a random sample of its 16x16 rectangles, and\n"
     "the file size each predicts. 16 and 24-bit pictures have no curve.\n",
     "--json members: path, side, bitCount, sampleCount, points (quality,\n"
     "bitsPerPixel, predictedBytes).\n"},
    {Command::kEncode,
     "encode FILE.bmp... [-q QUALITY [--predict] | -s SIZE | --max-size SIZE]\n"
     "                [-o OUT.jpg | --out-dir DIR] [--force] [--dry-run]\n"
     "                [--sample-percent P] [--seed N] [--json]\n",
     "each picture as a JPEG file: by quality (-q), by the rate curve's\n"
     "          prediction for a size (-s), or the highest quality that fits (--max-size)\n",
     "Writes each 8-bit (grey) or 24-bit (colour) picture as a baseline JPEG file.\n",
     "--json members: path, output, side, bitCount, mode (quality, size or\n"
     "max-size), quality, bytes, target (bytes), ratio (bytes / target),\n"
     "predictedBytes (the rate curve's: 8-bit with -s, --max-size or -q --predict,\n"
     "24-bit with --max-size), codings (--max-size);\n"
     "null where a member does not apply; --dry-run adds dryRun (true) and gives\n"
     "bytes null. A failed input: path, error.\n"},
    {Command::kNone, "help [COMMAND] | --help | --version | -V\n", "", "", ""},
};

}  // namespace

std::span<const CommandText> CommandTexts() { return kCommandTexts; }

const CommandText& TextOf(Command command) {
    for (const CommandText& text : kCommandTexts) {
        if (text.command == command) return text;
    }
    return kCommandTexts[std::size(kCommandTexts) - 1];
}

const char* const kProgramSummary = "BMP pictures to baseline JPEG files, by quality or by size";

const char* GroupTitle(OptionGroup group) {
    switch (group) {
        case OptionGroup::kProgram: return "The program:\n";
        case OptionGroup::kCommon: return "Options of every command:\n";
        case OptionGroup::kSampling: return "Sampling:\n";
        case OptionGroup::kMode:
            return "One mode (-q 75 when none is given). A SIZE is in KBytes of 1024 bytes: 20,\n"
                   "20K, 20KB or 20KiB; 1M, 1MB or 1MiB is 1024 KBytes; 20480B is in bytes (a\n"
                   "whole number of KBytes):\n";
        case OptionGroup::kDestination: return "Where the file goes:\n";
    }
    return "";
}

const char* const kCommonNotes =
    "Options take their value as --name=value or --name value (-q75 or -q 75).\n"
    "A FILE of - is standard input: its headers are read first, then only the bytes\n"
    "they call for.\n"
    TARNWELL_PROGRAM_NAME ".com, the Windows build, expands * and ? in its file names\n"
    "itself (not within quotes) and takes names in any language.\n";

const char* const kStatusNotes =
    "Each input's line is printed as soon as it and the inputs before it are done,\n"
    "in the order of the inputs; messages go to stderr and begin with \"" TARNWELL_PROGRAM_NAME ": \"\n"
    "and the file. A batch shows its progress on stderr when that is a terminal.\n"
    "Exit status: 0 every input done, 1 any failed, 2 a usage error.\n";

const char* const kListNote = "Every command also takes its files from a list: --files-from LIST [-0].\n";

}  // namespace tarnwell::cli
