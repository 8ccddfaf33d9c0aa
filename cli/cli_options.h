// What the command line asks for, parsed into one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    bool version = false;  // --version
    std::vector<std::string> inputs;
    EncodeMode mode = EncodeMode::kQuality;
    int quality = -1;     // -q
    int kbytes = -1;      // -s or --max-size, in KBytes of 1024 bytes
    std::string output;   // -o, one input only
    std::string outDir;   // --out-dir
    bool force = false;   // replace existing outputs
    bool json = false;
    Verbosity verbosity = Verbosity::kNormal;
    bool predict = false; // --predict: -q also measures the rate curve for predictedBytes
    int samplePercent = kDefaultSamplePercent;
    std::optional<int64_t> seed;
    unsigned jobs = 0;    // --jobs: pictures coded at once; 0 for one per core
};

// The command's word on the command line ("info", "curve", "encode"); empty for none.
const char* CommandName(Command command);

// Parses the arguments after the program name. On false `error` says what is
// wrong with them (a usage error).
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error);

// True when the output goes to standard output (-o -).
inline bool WritesToStandardOutput(const CliOptions& options) { return options.output == kStandardStream; }

}  // namespace tarnwell::cli
