// libFuzzer target: the tool's command line. The input's bytes, split at NUL
// bytes, are the arguments after the program name (and, for --files-from,
// the last argument's bytes are the list it reads). The parser either fills
// the options or says what is wrong, never both; what it accepts holds to
// the rules the tool relies on afterwards (and every input gets an output
// name that is not the input itself); the help of every command is made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/help_text.h"
#include "cli/output_name.h"

namespace {

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) args.clear();
    return args;
}

// A broken rule names itself before the run stops on it.
void Require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", rule);
    std::abort();
}
#define Require(rule) Require((rule), #rule)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell::cli;
    const std::vector<std::string> args = Arguments(data, size);
    CliOptions options;
    std::string error;
    const bool parsed = ParseCommandLine(args, &options, &error);
    Require(parsed == error.empty());
    if (!parsed) return 0;
    if (options.help || options.version) {
        Require(!HelpText(options.command).empty());
        return 0;
    }
    if (!options.filesFrom.empty()) {
        // As the tool does once it has read the list: here the list is the last argument's bytes.
        for (std::string& name : ListedNames(args.back(), options.nullSeparated)) options.inputs.push_back(name);
        std::string listError;
        if (!CheckInputs(options, &listError)) {
            Require(!listError.empty());
            return 0;
        }
    }
    Require(options.command != Command::kNone);
    // The names of --files-from come later: the tool checks the inputs again
    // once it has read them, as here for an empty list.
    if (!options.filesFrom.empty() && !CheckInputs(options, &error)) return 0;
    Require(!options.inputs.empty());
    Require(options.samplePercent >= 1 && options.samplePercent <= 100);
    int pipes = 0;
    for (const std::string& input : options.inputs) {
        Require(!input.empty());
        pipes += input == kStandardStream ? 1 : 0;
    }
    Require(pipes <= 1);
    if (options.command == Command::kEncode) {
        if (options.mode == EncodeMode::kQuality) Require(options.quality >= 0 && options.quality <= 100);
        if (options.mode != EncodeMode::kQuality) Require(options.kbytes >= 1 && options.kbytes <= 2000000);
        Require(options.output.empty() || options.inputs.size() == 1);
        // Every input has an output; a name the tool makes is the input's own
        // only for a JPEG input named as its output would be (photo.jpg),
        // which the output plan then refuses; --suffix always names another.
        for (const std::string& input : options.inputs) {
            const std::string output = OutputPathFor(input, options.output, options.outDir, options.suffix);
            Require(!output.empty());
            const bool jpegName = input.size() >= 4 && input.compare(input.size() - 4, 4, ".jpg") == 0;
            if (options.output.empty() && output == input) Require(jpegName && options.suffix.empty());
        }
    }
    return 0;
}
