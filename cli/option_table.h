// The tool's options, one row each. The parser takes an option's names, the
// commands it belongs to, its value's range and its default from its row; the
// help text is made from the rows, and so can a manual page be: a row holds
// everything a reader is told about the option.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace tarnwell::cli {

enum class OptionId {
    kNote,  // not an option: a line of the help ("--", "(default)")
    kVersion,
    kJson, kQuiet, kVerbose, kJobs, kFilesFrom, kNull, kHelp,
    kSamplePercent, kSeed,
    kQuality, kPredict, kSize, kMaxSize, kMinQuality,
    kOutput, kOutDir, kForce, kSkipExisting, kDryRun, kSuffix, kStrip,
    kOptimize, kProgressive, kChromaSampling,
    kGrayscale, kPaletteIndex, kBackground, kMaxPixels, kPage,
    kMaxSide, kResize, kScale, kUpscale, kAutoOrient,
};

// What an option's value is.
enum class ValueKind {
    kSwitch,  // no value
    kNumber,  // a whole number within [low, high]
    kKBytes,  // a size with an optional unit (20, 20K, 1M, 20480B), in KBytes within [low, high]
    kFile,    // a file name
    kFolder,  // a folder name
    kText,    // other text (a colour, a suffix)
};

// The part of the help that lists a row, in the order the help shows them.
enum class OptionGroup {
    kProgram,   // the program's own (--version): in the usage lines, not in a command's list
    kCommon,    // "Options of every command:"
    kSampling,  // "Sampling:"
    kMode,      // encode's "One mode, ...:"
    kCoding,    // encode's "How the file is coded:"
    kDestination,  // encode's "Where the file goes:"
    kReading,   // "Reading pictures:"
};

// The commands that take an option, as a set of bits.
constexpr unsigned kInfoBit = 1, kCurveBit = 2, kEncodeBit = 4;
constexpr unsigned kEveryCommand = kInfoBit | kCurveBit | kEncodeBit;
unsigned CommandBit(Command command);

struct OptionRow {
    OptionId id;
    const char* longName;   // "--quality", dashes included; a note's label
    const char* shortName;  // "-q", or null
    const char* valueName;  // "QUALITY"; null when the option takes no value
    ValueKind kind;
    unsigned commands;      // 0 for the program's own options
    OptionGroup group;
    // A number's or a size's range (a size's in KBytes); unused for other values.
    int64_t low = 0, high = 0;
    std::optional<int64_t> defaultValue = std::nullopt;
    // What the option does, wrapped as the help prints it ('\n' between lines,
    // none at the end); "{range}" stands for "low to high", "{default}" for
    // the default.
    const char* help = "";
};

// Every row, grouped by OptionGroup, in the order the help lists them.
std::span<const OptionRow> OptionRows();

// The option called `name` ("--quality" or "-q"); null when there is none
// (a note's label is no option's name).
const OptionRow* FindOption(std::string_view name);

// True when the option's value is a number or a size within [low, high].
inline bool TakesNumber(const OptionRow& row) { return row.kind == ValueKind::kNumber || row.kind == ValueKind::kKBytes; }

// A size as -s and --max-size take it, in KBytes of 1024 bytes: a plain
// number is KBytes, as are 20k, 20K, 20KB and 20KiB; 1M, 1MB and 1MiB are 1024
// KBytes; 20480B is bytes, a whole number of KBytes. Letters in either case.
// Empty when `text` is no such size; `why` then says what is wrong with it.
std::optional<int64_t> ParseSize(const std::string& text, std::string* why);

// The row's names and value as the help shows them: "-q, --quality QUALITY".
std::string OptionLabel(const OptionRow& row);

// The row's help with its range and default filled in.
std::string OptionHelp(const OptionRow& row);

}  // namespace tarnwell::cli
