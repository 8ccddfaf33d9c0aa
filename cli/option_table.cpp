#include "cli/option_table.h"

#include <cstdint>

#include "ratecontrol/sampler.h"

namespace tarnwell::cli {

namespace {

// The largest target size in KBytes: about 2 GB, beyond any file the coder makes.
constexpr int64_t kMaxKBytes = 2000000;

// To add an option: one row here (its group decides where the help lists it),
// a member of CliOptions, and the line that stores its value in
// cli_options.cpp's Store().
constexpr OptionRow kRows[] = {
    {OptionId::kJson, "--json", nullptr, nullptr, kEveryCommand, OptionGroup::kCommon, 1, 0, std::nullopt,
     "one JSON object per input on a line of its own; valid UTF-8\n"
     "whatever bytes a file name holds (bytes that are not UTF-8\n"
     "become U+FFFD, control characters are escaped)"},
    {OptionId::kQuiet, "--quiet", nullptr, nullptr, kEveryCommand, OptionGroup::kCommon, 1, 0, std::nullopt,
     "print only errors: no report lines, warnings or progress\n"
     "(not with --json)"},
    {OptionId::kVerbose, "--verbose", nullptr, nullptr, kEveryCommand, OptionGroup::kCommon, 1, 0, std::nullopt,
     "also tell, on stderr, what was measured: the sample count,\n"
     "the predicted bytes, the codings of --max-size, the time taken"},
    {OptionId::kJobs, "--jobs", nullptr, "N", kEveryCommand, OptionGroup::kCommon, 1, 1024, std::nullopt,
     "code N pictures at a time (default: one per core); the\n"
     "largest pictures start first"},
    {OptionId::kHelp, "--help", "-h", nullptr, kEveryCommand, OptionGroup::kCommon, 1, 0, std::nullopt, "this page"},
    {OptionId::kNote, "--", nullptr, nullptr, kEveryCommand, OptionGroup::kCommon, 1, 0, std::nullopt,
     "ends the options: every argument after it is a file"},

    {OptionId::kSamplePercent, "--sample-percent", nullptr, "P", kCurveBit | kEncodeBit, OptionGroup::kSampling,
     kSamplePercentMin, kSamplePercentMax, kDefaultSamplePercent,
     "sample P % of the 16x16 rectangles, {range} ({default})"},
    {OptionId::kSeed, "--seed", nullptr, "N", kCurveBit | kEncodeBit, OptionGroup::kSampling, 0, INT32_MAX,
     std::nullopt, "draw the same rectangles on every run ({range})"},

    {OptionId::kQuality, "--quality", "-q", "QUALITY", kEncodeBit, OptionGroup::kMode, 0, 100, std::nullopt,
     "code at this quality, {range}; no rectangles are\n"
     "sampled and no rate curve measured unless --predict asks\n"
     "for the size the curve predicts (predictedBytes)"},
    {OptionId::kPredict, "--predict", nullptr, nullptr, kEncodeBit, OptionGroup::kMode, 1, 0, std::nullopt,
     "with -q: also measure the rate curve, for predictedBytes"},
    {OptionId::kSize, "--size", "-s", "KBYTES", kEncodeBit, OptionGroup::kMode, 1, kMaxKBytes, std::nullopt,
     "code at the quality that the picture's rate curve\n"
     "predicts for this size, as the window's By Size does: one\n"
     "coding, a file near the size but not held to it. When the\n"
     "file is more than 10 % away from the size, a warning says\n"
     "so (the exit status stays 0). 24-bit pictures have no curve:\n"
     "for them -s codes the whole picture to find the highest\n"
     "quality whose file fits the size, and quality 0 when none does"},
    {OptionId::kMaxSize, "--max-size", nullptr, "KBYTES", kEncodeBit, OptionGroup::kMode, 1, kMaxKBytes,
     std::nullopt,
     "the highest quality whose whole file fits in the size;\n"
     "nothing is written (exit status 1) when not even quality 0 fits.\n"
     "The rate curve (for 24-bit pictures one of their own, measured\n"
     "the same way) picks the first codings; usually two or three"},

    {OptionId::kNote, "(default)", nullptr, nullptr, kEncodeBit, OptionGroup::kOutput, 1, 0, std::nullopt,
     "beside the input, its extension replaced by .jpg\n"
     "(photo.bmp gives photo.jpg, scan gives scan.jpg)"},
    {OptionId::kOutput, "--output", "-o", "OUT.jpg", kEncodeBit, OptionGroup::kOutput, 1, 0, std::nullopt,
     "this file, for one input; -o - writes the JPEG to\n"
     "standard output, and the report goes to stderr. A FILE\n"
     "of - (standard input) needs -o. A JPEG name among the\n"
     "inputs is refused: -o names the output"},
    {OptionId::kOutDir, "--out-dir", nullptr, "DIR", kEncodeBit, OptionGroup::kOutput, 1, 0, std::nullopt,
     "into this folder, which must exist (it is not created)"},
    {OptionId::kForce, "--force", nullptr, nullptr, kEncodeBit, OptionGroup::kOutput, 1, 0, std::nullopt,
     "replace files that exist; an input is never replaced"},
};

void ReplaceAll(std::string* text, std::string_view from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

}  // namespace

unsigned CommandBit(Command command) {
    switch (command) {
        case Command::kInfo: return kInfoBit;
        case Command::kCurve: return kCurveBit;
        case Command::kEncode: return kEncodeBit;
        case Command::kNone: break;
    }
    return 0;
}

std::span<const OptionRow> OptionRows() { return kRows; }

const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kRows) {
        if (row.id == OptionId::kNote) continue;
        if (name == row.longName || (row.shortName != nullptr && name == row.shortName)) return &row;
    }
    return nullptr;
}

std::string OptionLabel(const OptionRow& row) {
    std::string label = row.shortName != nullptr ? std::string(row.shortName) + ", " + row.longName : row.longName;
    if (row.valueName != nullptr) label += std::string(" ") + row.valueName;
    return label;
}

std::string OptionHelp(const OptionRow& row) {
    std::string text = row.help;
    ReplaceAll(&text, "{range}", std::to_string(row.low) + " to " + std::to_string(row.high));
    if (row.defaultValue) ReplaceAll(&text, "{default}", std::to_string(*row.defaultValue));
    return text;
}

}  // namespace tarnwell::cli
