#include "cli/help_text.h"

#include "resources/version.h"

namespace tarnwell::cli {

namespace {

constexpr const char* kSynopsis =
    "usage: tarnwell info FILE.bmp... [--json]\n"
    "       tarnwell curve FILE.bmp... [--sample-percent P] [--seed N] [--json]\n"
    "       tarnwell encode FILE.bmp... (-q QUALITY [--predict] | -s KBYTES | --max-size KBYTES)\n"
    "                [-o OUT.jpg | --out-dir DIR] [--force] [--sample-percent P] [--seed N] [--json]\n"
    "       tarnwell help [COMMAND] | --help | --version\n";

constexpr const char* kCommon =
    "Options of every command:\n"
    "  --json          one JSON object per input on a line of its own; valid UTF-8\n"
    "                  whatever bytes a file name holds (bytes that are not UTF-8\n"
    "                  become U+FFFD, control characters are escaped)\n"
    "  --quiet         print only errors: no report lines, warnings or progress\n"
    "                  (not with --json)\n"
    "  --verbose       also tell, on stderr, what was measured: the sample count,\n"
    "                  the predicted bytes, the codings of --max-size, the time taken\n"
    "  --jobs N        code N pictures at a time (default: one per core); the\n"
    "                  largest pictures start first\n"
    "  -h, --help      this page\n"
    "  --              ends the options: every argument after it is a file\n"
    "Options take their value as --name=value or --name value (-q75 or -q 75).\n"
    "A FILE of - is standard input: the BMP is read whole from it.\n"
    "tarnwell-cli.exe, the Windows build, expands * and ? in its file names\n"
    "itself (not within quotes) and takes names in any language.\n";

constexpr const char* kSampling =
    "Sampling:\n"
    "  --sample-percent P  sample P % of the 16x16 rectangles, 1 to 100 (15)\n"
    "  --seed N        draw the same rectangles on every run (0 to 2147483647)\n";

constexpr const char* kInfo =
    "tarnwell info FILE.bmp... [--json]\n"
    "Prints what the window's Image Information shows for each picture: its\n"
    "file name, the size of its bitmap file, its height, width and bit count.\n"
    "It reads the pixels only: no rectangles are sampled.\n"
    "--json members: path, side, bitCount, bitmapBytes.\n";

constexpr const char* kCurve =
    "tarnwell curve FILE.bmp... [--sample-percent P] [--seed N] [--json]\n"
    "Prints the rate curve of each 8-bit picture: bits per pixel at the qualities\n"
    "10, 20, ..., 100, measured on a random sample of its 16x16 rectangles, and\n"
    "the file size each predicts. 16 and 24-bit pictures have no curve.\n";

constexpr const char* kCurveJson =
    "--json members: path, side, bitCount, sampleCount, points (quality,\n"
    "bitsPerPixel, predictedBytes).\n";

constexpr const char* kEncode =
    "tarnwell encode FILE.bmp... (-q QUALITY [--predict] | -s KBYTES | --max-size KBYTES)\n"
    "                [-o OUT.jpg | --out-dir DIR] [--force] [--sample-percent P]\n"
    "                [--seed N] [--json]\n"
    "Writes each 8-bit (grey) or 24-bit (colour) picture as a baseline JPEG file.\n"
    "One mode, a KByte being 1024 bytes:\n"
    "  -q, --quality QUALITY  code at this quality, 0 to 100; no rectangles are\n"
    "                  sampled and no rate curve measured unless --predict asks\n"
    "                  for the size the curve predicts (predictedBytes)\n"
    "  -s, --size KBYTES      code at the quality that the picture's rate curve\n"
    "                  predicts for this size, as the window's By Size does: one\n"
    "                  coding, a file near the size but not held to it. When the\n"
    "                  file is more than 10 % away from the size, a warning says\n"
    "                  so (the exit status stays 0). 24-bit pictures have no curve:\n"
    "                  for them -s codes the whole picture to find the highest\n"
    "                  quality whose file fits the size, and quality 0 when none does\n"
    "  --max-size KBYTES  the highest quality whose whole file fits in the size;\n"
    "                  nothing is written (exit status 1) when not even quality 0 fits.\n"
    "                  The rate curve (for 24-bit pictures one of their own, measured\n"
    "                  the same way) picks the first codings; usually two or three\n"
    "Where the file goes:\n"
    "  (default)       beside the input, its extension replaced by .jpg\n"
    "                  (photo.bmp gives photo.jpg, scan gives scan.jpg)\n"
    "  -o, --output OUT.jpg  this file, for one input; -o - writes the JPEG to\n"
    "                  standard output, and the report goes to stderr. A FILE\n"
    "                  of - (standard input) needs -o. A JPEG name among the\n"
    "                  inputs is refused: -o names the output\n"
    "  --out-dir DIR   into this folder, which must exist (it is not created)\n"
    "  --force         replace files that exist; an input is never replaced\n";

constexpr const char* kEncodeJson =
    "--json members: path, output, side, bitCount, mode (quality, size or\n"
    "max-size), quality, bytes, target (bytes), ratio (bytes / target),\n"
    "predictedBytes (the rate curve's: 8-bit with -s, --max-size or -q --predict,\n"
    "24-bit with --max-size), codings (--max-size);\n"
    "null where a member does not apply. A failed input: path, error.\n";

constexpr const char* kStatus =
    "Each input's line is printed as soon as it and the inputs before it are done,\n"
    "in the order of the inputs; messages go to stderr and begin with \"tarnwell: \"\n"
    "and the file. A batch shows its progress on stderr when that is a terminal.\n"
    "Exit status: 0 every input done, 1 any failed, 2 a usage error.\n";

}  // namespace

std::string HelpText(Command command) {
    switch (command) {
        case Command::kInfo: return std::string(kInfo) + "\n" + kCommon + "\n" + kStatus;
        case Command::kCurve: return std::string(kCurve) + kSampling + kCurveJson + "\n" + kCommon + "\n" + kStatus;
        case Command::kEncode:
            return std::string(kEncode) + kSampling + kEncodeJson + "\n" + kCommon + "\n" + kStatus;
        case Command::kNone: break;
    }
    return VersionText() + ": BMP pictures to baseline JPEG files, by quality or by size.\n\n" + kSynopsis +
           "\nCommands:\n"
           "  info    what Image Information shows for each picture\n"
           "  curve   the rate curve of each 8-bit picture and the sizes it predicts\n"
           "  encode  each picture as a JPEG file: by quality (-q), by the rate curve's\n"
           "          prediction for a size (-s), or the highest quality that fits (--max-size)\n"
           "\n'tarnwell help COMMAND' or 'tarnwell COMMAND --help' shows a command's options.\n\n" +
           kCommon + "\n" + kStatus;
}

std::string UsageText() { return std::string(kSynopsis) + "Try 'tarnwell --help' for more.\n"; }

std::string VersionText() { return std::string("tarnwell ") + TARNWELL_VERSION_TEXT; }

}  // namespace tarnwell::cli
