/*
 * Describes the tool's options as one constant table of rows and answers questions about it: which
 * row a name belongs to, how a row reads in the help, and which bit stands for a command. A name
 * typed by the user leads through FindOption to its row, whose kind, range and command bits say
 * what may follow; the help walks OptionRows and turns each row into text with OptionLabel and
 * OptionHelp. ParseSize reads the text of a size value but is given no row, so comparing its
 * result with the row's low and high is left to its caller. The table is built at compile time and
 * nothing here changes it, so the functions need no set-up and can be called in any order.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "ratecontrol/sampler.h"

namespace tarnwell::cli {

namespace {

// The largest target size in KBytes: about 2 GB, beyond any file the coder makes.
constexpr int64_t kMaxKBytes = 2000000;

// The seed the tool samples with unless --seed names one: its runs give the
// same files. (1, where the C library's rand starts without srand.)
constexpr int64_t kDefaultSeed = 1;

// The quality that encode codes at when no mode is given, as cjpeg does.
constexpr int64_t kDefaultQuality = 75;

using enum OptionId;
using enum ValueKind;
using enum OptionGroup;
// Marks a row without a default. OptionHelp then leaves "{default}" unreplaced, so the help text
// of such a row must not contain that placeholder, or it would be printed as it stands.
constexpr auto kNoDefault = std::nullopt;

// To add an option: one row here (its group decides where the help lists it),
// a member of CliOptions, and the line that stores its value in
// cli_options.cpp's Store().
constexpr OptionRow kRows[] = {
    {kVersion, "--version", "-V", nullptr, kSwitch, 0, kProgram, 0, 0, kNoDefault, "print the version and stop"},

    {kJson, "--json", nullptr, nullptr, kSwitch, kEveryCommand, kCommon, 0, 0, kNoDefault,
     "one JSON object per input on a line of its own; valid UTF-8\n"
     "whatever bytes a file name holds (bytes that are not UTF-8\n"
     "become U+FFFD, control characters are escaped)"},
    {kQuiet, "--quiet", nullptr, nullptr, kSwitch, kEveryCommand, kCommon, 0, 0, kNoDefault,
     "print only errors: no report lines, warnings or progress\n"
     "(with --json the JSON lines stay)"},
    {kVerbose, "--verbose", nullptr, nullptr, kSwitch, kEveryCommand, kCommon, 0, 0, kNoDefault,
     "also tell, on stderr, what was measured: the sample count,\n"
     "the predicted bytes, the codings of --max-size, the time taken"},
    {kJobs, "--jobs", nullptr, "N", kNumber, kEveryCommand, kCommon, 1, 1024, kNoDefault,
     "code N pictures at a time (default: one per core); the\n"
     "largest pictures start first, and cores left over help\n"
     "measure each picture"},
    {kFilesFrom, "--files-from", nullptr, "LIST", kFile, kEveryCommand, kCommon, 0, 0, kNoDefault,
     "also read the input names from the file LIST, one a line\n"
     "(- reads them from standard input); each name passes the\n"
     "checks of a name on the command line"},
    {kNull, "--null", "-0", nullptr, kSwitch, kEveryCommand, kCommon, 0, 0, kNoDefault,
     "the names of --files-from end with a NUL byte, not a line\n"
     "end (as find -print0 writes them)"},
    {kHelp, "--help", "-h", nullptr, kSwitch, kEveryCommand, kCommon, 0, 0, kNoDefault, "this page"},
    {kNote, "--", nullptr, nullptr, kSwitch, kEveryCommand, kCommon, 0, 0, kNoDefault,
     "ends the options: every argument after it is a file"},

    {kSamplePercent, "--sample-percent", nullptr, "P", kNumber, kCurveBit | kEncodeBit, kSampling,
     kSamplePercentMin, kSamplePercentMax, kDefaultSamplePercent,
     "sample P % of the 16x16 rectangles, {range} ({default})"},
    {kSeed, "--seed", nullptr, "N", kNumber, kCurveBit | kEncodeBit, kSampling, 0, INT32_MAX, kDefaultSeed,
     "draw the rectangles with this seed, {range}; without\n"
     "it the seed is {default}: every run draws the same rectangles"},

    {kQuality, "--quality", "-q", "QUALITY", kNumber, kEncodeBit, kMode, 0, 100, kDefaultQuality,
     "code at this quality, {range} ({default} without a\n"
     "mode); no rectangles are sampled and no rate curve measured\n"
     "unless --predict asks for the size the curve predicts\n"
     "(predictedBytes)"},
    {kPredict, "--predict", nullptr, nullptr, kSwitch, kEncodeBit, kMode, 0, 0, kNoDefault,
     "with -q: also measure the rate curve, for predictedBytes"},
    {kSize, "--size", "-s", "SIZE", kKBytes, kEncodeBit, kMode, 1, kMaxKBytes, kNoDefault,
     "code at the quality that the picture's rate curve\n"
     "predicts for this size, as the window's By Size does: one\n"
     "coding, a file near the size but not held to it. When the\n"
     "file is more than 10 % away from the size, a warning says\n"
     "so (the exit status stays 0). Colour pictures have no curve:\n"
     "for them -s codes the whole picture to find the highest\n"
     "quality whose file fits the size, and quality 0 when none does"},
    {kMaxSize, "--max-size", nullptr, "SIZE", kKBytes, kEncodeBit, kMode, 1, kMaxKBytes, kNoDefault,
     "the highest quality whose whole file fits in the size;\n"
     "nothing is written (exit status 1) when not even quality 0\n"
     "fits. The rate curve (for colour pictures one of their own;\n"
     "for a large picture, estimates from a share of its rows)\n"
     "picks the first quality to try; each try counts the exact\n"
     "size of the whole file without coding it, and only the file\n"
     "of the quality found is coded (codings in --json: 1, or 2\n"
     "where a large picture's spare cores coded a second file\n"
     "ahead). The file fits as it is coded: with --optimize its\n"
     "tables are counted too; with --progressive, or colour with\n"
     "--sample 2x1 or 1x1, each try codes the picture"},
    {kMinQuality, "--min-quality", nullptr, "Q", kNumber, kEncodeBit, kMode, 0, 100, kNoDefault,
     "with --max-size: when the highest quality that fits is below\n"
     "Q, shrink the picture instead, to the largest longest side, a\n"
     "multiple of 16, at which quality Q fits (the other side\n"
     "rounded to the nearest pixel), coded at the highest quality\n"
     "that fits there; the picture is turned upright first, as when\n"
     "resized"},

    {kNote, "(default)", nullptr, nullptr, kSwitch, kEncodeBit, kCoding, 0, 0, kNoDefault,
     "a baseline file with the standard Huffman tables, colour\n"
     "sampled 2x2, as the window writes it"},
    {kOptimize, "--optimize", nullptr, nullptr, kSwitch, kEncodeBit, kCoding, 0, 0, kNoDefault,
     "Huffman tables made for the picture: still a baseline file,\n"
     "1 to 10 % smaller (cjpeg -optimize writes the same file)"},
    {kProgressive, "--progressive", nullptr, nullptr, kSwitch, kEncodeBit, kCoding, 0, 0, kNoDefault,
     "a progressive file (the standard script of libjpeg, its\n"
     "tables made for the picture), often smaller still (as\n"
     "cjpeg -progressive)"},
    {kChromaSampling, "--sample", nullptr, "HxV", kText, kEncodeBit, kCoding, 0, 0, kNoDefault,
     "a colour picture's chroma sampling, as cjpeg -sample: 2x2\n"
     "(4:2:0, the default), 2x1 (4:2:2) or 1x1 (4:4:4, which keeps\n"
     "text, line art and red edges sharp, for more bytes); a grey\n"
     "picture has no chroma and is coded the same whatever it says"},

    {kNote, "(default)", nullptr, nullptr, kSwitch, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "beside the input, its extension replaced by .jpg\n"
     "(photo.bmp gives photo.jpg, scan gives scan.jpg)"},
    {kOutput, "--output", "-o", "OUT.jpg", kFile, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "this file, for one input; -o - writes the JPEG to\n"
     "standard output, and the report goes to stderr. A FILE\n"
     "of - (standard input) given alone writes to standard\n"
     "output without -o, unless that is a terminal"},
    {kOutDir, "--out-dir", nullptr, "DIR", kFolder, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "into this folder, which must exist (it is not created)"},
    {kForce, "--force", nullptr, nullptr, kSwitch, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "replace files that exist; an input is never replaced: a\n"
     "JPEG input whose output would be itself is refused unless\n"
     "-o, --out-dir or --suffix names another file"},
    {kSkipExisting, "--skip-existing", nullptr, nullptr, kSwitch, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "leave an output that exists as it is and report it skipped\n"
     "(its input is not read; the exit status stays 0), so a\n"
     "batch run again codes only what it lacks; not with --force"},
    {kSuffix, "--suffix", nullptr, "TEXT", kText, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "put TEXT before the .jpg of the name (photo.jpg with\n"
     "--suffix -small gives photo-small.jpg)"},
    {kStrip, "--strip", nullptr, "[KINDS]", kSwitch, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "leave out the input's metadata: all of it, or only the kinds\n"
     "named (comma-separated): exif, gps (the GPS data alone, the\n"
     "rest of the EXIF kept), xmp, icc, comment, thumbnail. Without\n"
     "it the EXIF, the ICC profile, the XMP, the comments and the\n"
     "resolution are kept. Leaving out the EXIF turns the pixels\n"
     "upright first (--auto-orient)"},
    {kDryRun, "--dry-run", nullptr, nullptr, kSwitch, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "plan the batch and print each output, with the size the\n"
     "rate curve predicts where there is one; write nothing, and\n"
     "exit as the run would"},
    {kMaxSide, "--max-side", nullptr, "N", kNumber, kEncodeBit, kDestination, 1, 65500, kNoDefault,
     "shrink the picture so that its longest side is N pixels,\n"
     "{range}; the aspect is kept, the other side rounded to the\n"
     "nearest pixel. A picture is never enlarged unless --upscale\n"
     "is given. Resized pixels are resampled (Catmull-Rom); a JPEG\n"
     "is decoded already scaled when it shrinks that far"},
    {kResize, "--resize", nullptr, "WxH", kText, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "shrink the picture to fit inside W x H pixels (800x or x600\n"
     "fix one side); the aspect kept, the other side rounded to the\n"
     "nearest pixel"},
    {kScale, "--scale", nullptr, "P%", kText, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "scale both sides by P %, 1 to 100 (more with --upscale),\n"
     "rounded to the nearest pixel"},
    {kUpscale, "--upscale", nullptr, nullptr, kSwitch, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "let --max-side, --resize and --scale enlarge a picture"},
    {kAutoOrient, "--auto-orient", nullptr, nullptr, kSwitch, kEncodeBit, kDestination, 0, 0, kNoDefault,
     "turn and flip the pixels as the EXIF orientation says and\n"
     "write the orientation as 1; done by itself when the picture\n"
     "is resized and when --strip leaves out the EXIF"},

    {kGrayscale, "--grayscale", nullptr, nullptr, kSwitch, kEveryCommand, kReading, 0, 0, kNoDefault,
     "code a colour picture as grey (its luminance, as cjpeg\n"
     "-grayscale does; an 8-bit BMP's palette colours go grey)"},
    {kPaletteIndex, "--palette-index", nullptr, nullptr, kSwitch, kEveryCommand, kReading, 0, 0, kNoDefault,
     "code an 8-bit BMP's pixel bytes as grey levels, its palette\n"
     "unused, as the window does"},
    {kBackground, "--background", nullptr, "COLOR", kText, kEveryCommand, kReading, 0, 0, kNoDefault,
     "lay transparent pixels over this colour: #RRGGBB, #RGB,\n"
     "white, black or grey (white)"},
    {kMaxPixels, "--max-pixels", nullptr, "N", kNumber, kEveryCommand, kReading, 1, int64_t{65500} * 65500, kNoDefault,
     "refuse pictures of more than N pixels, {range}, before\n"
     "anything is decoded. Without it: 1 GB of pixels in the\n"
     "32-bit Windows build (1073741824 grey, 357913941 colour),\n"
     "2^32 in 64-bit builds (no limit below JPEG's 65500 x 65500)"},
    {kPage, "--page", nullptr, "N", kNumber, kEveryCommand, kReading, 1, 1000000, kNoDefault,
     "read page N of a TIFF or frame N of a GIF or WebP animation,\n"
     "counted from 1 (the first without it); a frame as it shows\n"
     "after the frames before it"},
};

// Works in place, from left to right. `from` must not be empty: an empty string is found at every
// position, so the loop would never end. It must not be a view into `*text` either, since the text
// changes while `from` is still in use.
void ReplaceAll(std::string* text, std::string_view from, const std::string& to) {
    // The search goes on behind the text just put in, so a replacement that itself contained
    // `from` would not be replaced again without end.
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        // The replacement may move the string's storage; `at` is an index, not an iterator, so it
        // stays good for the next search.
        text->replace(at, from.size(), to);
    }
}

}  // namespace

// The result is meant to be ANDed with a row's `commands`. For --seed, whose bits are 2 | 4 = 6,
// curve gives 2 & 6 = 2 (taken) and info gives 1 & 6 = 0 (not taken). The switch has no default
// label, so a compiler that warns of unhandled enumerators can point here when a command is added.
unsigned CommandBit(Command command) {
    switch (command) {
        case Command::kInfo: return kInfoBit;
        case Command::kCurve: return kCurveBit;
        case Command::kEncode: return kEncodeBit;
        // No command has no bit: the 0 returned below matches no row in an AND, not even those
        // that belong to every command.
        case Command::kNone: break;
    }
    return 0;
}

// The span views the constant array itself, so it and pointers to its rows stay valid for the
// whole run.
std::span<const OptionRow> OptionRows() { return kRows; }

// Compares whole names in table order, case included: an abbreviation, or a name with its value
// attached such as "--quality=80", finds nothing. The row returned lies in the table and is not
// the caller's to free.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kRows) {
        // Without this test "--" would be found as an option, because it is the long name of a
        // note's row; the label "(default)" would be found likewise.
        if (row.id == OptionId::kNote) continue;
        // The null test must come before the comparison, as a string_view cannot be compared with
        // a null pointer. The long name has no such test, so every row must have one.
        if (name == row.longName || (row.shortName != nullptr && name == row.shortName)) return &row;
    }
    return nullptr;
}

// Whether a value is shown depends on `valueName` alone, not on the row's kind: --strip is a
// switch, yet its label is "--strip [KINDS]".
std::string OptionLabel(const OptionRow& row) {
    // The short name is made a std::string first because two character pointers cannot be added
    // with +. A row without a short name starts with the long one, as in "--seed N".
    std::string label = row.shortName != nullptr ? std::string(row.shortName) + ", " + row.longName : row.longName;
    if (row.valueName != nullptr) label += std::string(" ") + row.valueName;
    return label;
}

// Splits the text into leading digits and a unit, which is all the rest. Signs, spaces and
// fractions are therefore refused: "-5" has no leading digit, and "1.5M" leaves the unit ".5M".
// `why` must point to a string; it is written only on failure. A result may lie outside an
// option's range: "0" gives 0, below the low of 1 that -s and --max-size have.
std::optional<int64_t> ParseSize(const std::string& text, std::string* why) {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // Twelve digits at most keep the arithmetic below within 64 bits: std::stoll cannot throw for
    // 999999999999, and that number times 1024 is about 10^15. Leading zeros count as digits, so
    // 13 characters such as "0000000000020" are refused.
    if (digits == 0 || digits > 12) {
        *why = "not a size";
        return std::nullopt;
    }
    const int64_t number = std::stoll(text.substr(0, digits));
    std::string unit = text.substr(digits);
    // The parameter is an unsigned char because std::toupper is undefined for negative values,
    // which a plain char above 127 may have. Only this copy is changed; the message about an
    // unknown unit quotes the text as it was typed.
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::toupper(c); });
    if (unit.empty() || unit == "K" || unit == "KB" || unit == "KIB") return number;
    // The product may pass the table's largest size: 1953M gives 1999872 KBytes, within
    // kMaxKBytes, while 1954M gives 2000896, beyond it.
    if (unit == "M" || unit == "MB" || unit == "MIB") return number * 1024;
    if (unit == "B") {
        // Bytes are never rounded: 20480B is 20 KBytes exactly, while 20000B leaves a remainder of
        // 544 and is refused with a reason.
        if (number % 1024 == 0) return number / 1024;
        *why = "sizes are whole KBytes of 1024 bytes, and " + std::to_string(number) + " bytes is not one";
        return std::nullopt;
    }
    *why = "the unit " + text.substr(digits) + " is none of K, KB, KiB, M, MB, MiB and B";
    return std::nullopt;
}

// Fills in a copy, so the row keeps its placeholders. Lines are not wrapped again: a row's '\n'
// must be placed with the length of the filled-in numbers in mind, not that of the placeholders.
std::string OptionHelp(const OptionRow& row) {
    std::string text = row.help;
    // Done for every row, whatever its kind; a help text without "{range}" comes through
    // unchanged, so the 0 and 0 of a switch are not shown. For --max-pixels it gives "1 to
    // 4290250000", which needs the 64-bit bounds.
    ReplaceAll(&text, "{range}", std::to_string(row.low) + " to " + std::to_string(row.high));
    // With the default 75 and the range 0 to 100, the first line for --quality becomes "code at
    // this quality, 0 to 100 (75 without a".
    if (row.defaultValue) ReplaceAll(&text, "{default}", std::to_string(*row.defaultValue));
    return text;
}

}  // namespace tarnwell::cli
