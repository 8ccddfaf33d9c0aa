// What the command line asks for, parsed into one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::cli {

enum class Command { kInfo, kCurve, kEncode };

// How an encode picks its quality.
enum class EncodeMode { kQuality, kSize, kMaxSize };

struct CliOptions {
    Command command = Command::kInfo;
    std::vector<std::string> inputs;
    EncodeMode mode = EncodeMode::kQuality;
    int quality = -1;     // -q
    int kbytes = -1;      // -s or --max-size, in KBytes of 1024 bytes
    std::string output;   // -o, one input only
    std::string outDir;   // --out-dir
    bool force = false;   // replace existing outputs
    bool json = false;
    bool predict = false; // --predict: -q also measures the rate curve for predictedBytes
    int samplePercent = 15;
    unsigned jobs = 0;    // --jobs: pictures coded at once; 0 for one per core
    std::optional<int64_t> seed;
};

// Parses the arguments after the program name. On false `error` says what is
// wrong with them (a usage error).
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error);

// The usage text printed with usage errors.
const char* UsageText();

}  // namespace tarnwell::cli
