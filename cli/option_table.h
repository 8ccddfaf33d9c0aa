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
    kJson, kQuiet, kVerbose, kJobs, kHelp,
    kSamplePercent, kSeed,
    kQuality, kPredict, kSize, kMaxSize,
    kOutput, kOutDir, kForce,
};

// The part of the help that lists a row, in the order the help shows them.
enum class OptionGroup {
    kCommon,    // "Options of every command:"
    kSampling,  // "Sampling:"
    kMode,      // encode's "One mode, ...:"
    kOutput,    // encode's "Where the file goes:"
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
    unsigned commands;
    OptionGroup group;
    // A whole-number value's range; low > high for a text value (a file, a folder).
    int64_t low = 1, high = 0;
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

// True when the option's value is a whole number within [low, high].
inline bool TakesNumber(const OptionRow& row) { return row.valueName != nullptr && row.low <= row.high; }

// The row's names and value as the help shows them: "-q, --quality QUALITY".
std::string OptionLabel(const OptionRow& row);

// The row's help with its range and default filled in.
std::string OptionHelp(const OptionRow& row);

}  // namespace tarnwell::cli
