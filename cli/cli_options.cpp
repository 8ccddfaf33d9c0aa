#include "cli/cli_options.h"

#include <cerrno>
#include <cstdlib>

namespace tarnwell::cli {

namespace {

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high) return false;
    *value = v;
    return true;
}

struct Parser {
    const std::vector<std::string>& args;
    CliOptions* options;
    std::string* error;
    size_t i = 0;
    int modes = 0;

    bool Fail(const std::string& text) {
        *error = text;
        return false;
    }
    // The value after option `name`, as an integer within [low, high].
    bool IntegerValue(const std::string& name, int64_t low, int64_t high, int64_t* value) {
        if (i + 1 >= args.size()) return Fail(name + " needs a value");
        if (!ParseInteger(args[++i], low, high, value)) {
            return Fail(name + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                        ", not \"" + args[i] + "\"");
        }
        return true;
    }
    bool TextValue(const std::string& name, std::string* value) {
        if (i + 1 >= args.size() || args[i + 1].empty()) return Fail(name + " needs a value");
        *value = args[++i];
        return true;
    }
    bool Mode(const std::string& name, EncodeMode mode, int64_t low, int64_t high) {
        int64_t v = 0;
        if (!IntegerValue(name, low, high, &v)) return false;
        ++modes;
        options->mode = mode;
        (mode == EncodeMode::kQuality ? options->quality : options->kbytes) = static_cast<int>(v);
        return true;
    }
    bool Option(const std::string& a) {
        const bool encode = options->command == Command::kEncode;
        const bool sampling = options->command != Command::kInfo;
        int64_t v = 0;
        if (a == "--json") {
            options->json = true;
        } else if (encode && a == "-q") {
            return Mode(a, EncodeMode::kQuality, 0, 100);
        } else if (encode && a == "-s") {
            return Mode(a, EncodeMode::kSize, 1, 2000000);
        } else if (encode && a == "--max-size") {
            return Mode(a, EncodeMode::kMaxSize, 1, 2000000);
        } else if (encode && a == "-o") {
            return TextValue(a, &options->output);
        } else if (encode && a == "--out-dir") {
            return TextValue(a, &options->outDir);
        } else if (encode && a == "--force") {
            options->force = true;
        } else if (encode && a == "--predict") {
            options->predict = true;
        } else if (a == "--jobs") {
            if (!IntegerValue(a, 1, 1024, &v)) return false;
            options->jobs = static_cast<unsigned>(v);
        } else if (sampling && a == "--sample-percent") {
            if (!IntegerValue(a, 1, 100, &v)) return false;
            options->samplePercent = static_cast<int>(v);
        } else if (sampling && a == "--seed") {
            if (!IntegerValue(a, 0, INT32_MAX, &v)) return false;
            options->seed = v;
        } else {
            return Fail("unknown option " + a);
        }
        return true;
    }
    bool Run() {
        for (i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a.size() > 1 && a[0] == '-') {
                if (!Option(a)) return false;
            } else if (!a.empty()) {
                options->inputs.push_back(a);
            } else {
                return Fail("an empty file name");
            }
        }
        if (options->inputs.empty()) return Fail("no input file");
        if (options->command != Command::kEncode) return true;
        if (modes != 1) return Fail("give exactly one of -q, -s and --max-size");
        if (options->predict && options->mode != EncodeMode::kQuality) {
            return Fail("--predict goes with -q (-s and --max-size always predict)");
        }
        if (!options->output.empty() && !options->outDir.empty()) return Fail("-o and --out-dir exclude each other");
        if (!options->output.empty() && options->inputs.size() != 1) return Fail("-o takes one input only");
        return true;
    }
};

}  // namespace

const char* UsageText() {
    return "usage: tarnwell info FILE.bmp... [--jobs N] [--json]\n"
           "       tarnwell curve FILE.bmp... [--sample-percent P] [--seed N] [--jobs N] [--json]\n"
           "       tarnwell encode FILE.bmp... (-q QUALITY [--predict] | -s KBYTES | --max-size KBYTES)\n"
           "                [-o OUT.jpg | --out-dir DIR] [--force] [--sample-percent P] [--seed N] [--jobs N] [--json]\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error) {
    *options = CliOptions{};
    if (args.empty()) {
        *error = "no command";
        return false;
    }
    if (args[0] == "info") {
        options->command = Command::kInfo;
    } else if (args[0] == "curve") {
        options->command = Command::kCurve;
    } else if (args[0] == "encode") {
        options->command = Command::kEncode;
    } else {
        *error = "unknown command " + args[0];
        return false;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    Parser parser{rest, options, error};
    return parser.Run();
}

}  // namespace tarnwell::cli
