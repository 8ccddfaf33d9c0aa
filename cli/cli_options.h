// What the command line asks for, parsed into one record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/metadata_segments.h"
#include "ratecontrol/jpeg_coding.h"
#include "ratecontrol/sampler.h"

namespace tarnwell::cli {

enum class Command { kNone, kInfo, kCurve, kEncode };

// How an encode picks its quality.
enum class EncodeMode { kQuality, kSize, kMaxSize };

// How much the tool tells besides its results: --quiet only errors,
// --verbose also what it measured.
enum class Verbosity { kQuiet, kNormal, kVerbose };

// "-" as an input is standard input, as -o it is standard output.
constexpr const char* kStandardStream = "-";

struct CliOptions {
    Command command = Command::kNone;
    bool help = false;     // --help, -h, help [COMMAND]: the usage page of `command` (kNone: all)
    bool version = false;  // --version, -V
    std::vector<std::string> inputs;  // the command line's, then those of --files-from
    std::string filesFrom;  // --files-from: a file of more input names, "-" standard input
    bool nullSeparated = false;  // -0: those names end with NUL, not a line end
    EncodeMode mode = EncodeMode::kQuality;
    int quality = -1;     // -q; the parser gives 75 when no mode is given
    int kbytes = -1;      // -s or --max-size, in KBytes of 1024 bytes
    bool dryRun = false;  // --dry-run: plan and print, write nothing
    std::string output;   // -o, one input only
    std::string outDir;   // --out-dir
    bool force = false;   // replace existing outputs
    bool skipExisting = false;  // --skip-existing: leave an output that exists as it is, and say so
    // -o - was not given but taken: a lone standard input with no output
    // option writes its JPEG to standard output, as cjpeg does.
    bool outputImplied = false;
    bool json = false;
    Verbosity verbosity = Verbosity::kNormal;
    bool predict = false; // --predict: -q also measures the rate curve for predictedBytes
    int samplePercent = kDefaultSamplePercent;
    std::optional<int64_t> seed;  // the parser gives a fixed one when --seed is not given
    unsigned jobs = 0;    // --jobs: pictures coded at once; 0 for one per core
    // How inputs are read.
    bool grayscale = false;     // --grayscale: colour coded as grey
    bool paletteIndex = false;  // --palette-index: an 8-bit BMP's bytes as grey levels
    std::array<uint8_t, 3> background{255, 255, 255};  // --background: red, green, blue under transparency
    int64_t maxPixels = 0;      // --max-pixels; 0 for the program's own limit
    int32_t page = 1;           // --page: the page or frame of a file of several, from 1
    bool strip = false;         // --strip alone: no metadata in the output
    StripKinds stripKinds;      // --strip KIND,...: only these left out
    SizeRequest size;           // --max-side, --resize, --scale, --upscale
    int sizeOptions = 0;        // how many of --max-side, --resize and --scale were given
    bool autoOrient = false;    // --auto-orient
    std::string suffix;         // --suffix: added to the output's name before ".jpg"
    JpegCoding coding;          // --optimize, --progressive, --sample: how the file is coded
    std::optional<int> minQuality;  // --min-quality: shrink rather than code lower (with --max-size)
};

// The command's word on the command line ("info", "curve", "encode"); empty for none.
const char* CommandName(Command command);

// Parses the arguments after the program name. On false `error` says what is
// wrong with them (a usage error).
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error);

// The names of a --files-from list held whole in memory (the tool reads its
// list as it goes, with NameList of cli/name_list.h, by the same rules): ended
// by line ends (a carriage return before one is dropped, a blank line
// skipped) or, `nullSeparated`, by NUL bytes; the last name needs no end. A
// NUL list's empty entry gives an empty name, which CheckInputs refuses.
std::vector<std::string> ListedNames(const std::string& text, bool nullSeparated);

// What the inputs and options mean together, checked once the inputs are all
// known (after --files-from is read): false with `error` for a usage error.
bool CheckInputs(const CliOptions& options, std::string* error);

// CheckInputs, then the output a lone standard input takes when no output
// option is given: standard output (-o -, with outputImplied set).
bool SettleInputs(CliOptions* options, std::string* error);

// True when the output goes to standard output (-o -, given or implied).
inline bool WritesToStandardOutput(const CliOptions& options) { return options.output == kStandardStream; }

}  // namespace tarnwell::cli
