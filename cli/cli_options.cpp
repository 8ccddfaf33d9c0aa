/*
 * Turns the arguments after the program name into a CliOptions record, or into one sentence saying
 * why they are refused. ParseCommandLine settles the help and version forms itself, finds the
 * command, then has a Parser store the defaults and walk the rest. An option goes from Option,
 * which splits off its name and value, through Apply, which checks the value alone, to Store,
 * which writes it. Conflicts between options wait for CheckInputs, as they show only once all
 * arguments are read. SettleInputs wraps that check and is called again by RunList for the windows
 * of a --files-from list.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/option_table.h"
#include "files/file_path.h"
#include "resources/version.h"
#include "files/output_name.h"

namespace tarnwell::cli {

namespace {

// The match is exact, so "Encode" is no command. CommandName gives the same words back, and the
// two have to stay in step.
std::optional<Command> CommandNamed(const std::string& name) {
    if (name == "info") return Command::kInfo;
    if (name == "curve") return Command::kCurve;
    if (name == "encode") return Command::kEncode;
    return std::nullopt;
}

// Reads the whole of `text` as a decimal number within low..high; `*value` is written on success
// alone, so a caller's initial value survives a refusal.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    // strtoll would skip leading blanks and accept " 75"; asking for a digit or a sign first
    // refuses it.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+')) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // `errno` catches numbers beyond 64 bits, and the end pointer catches trailing text: "75x"
    // stops at the x, and a lone "-" stops where it began.
    if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high) return false;
    *value = v;
    return true;
}

// A colour as #RRGGBB, RRGGBB, #RGB or one of a few names.
// The sampling --sample names: "2x2", "2x1" or "1x1" as cjpeg writes them.
std::optional<ChromaSampling> SamplingNamed(const std::string& text) {
    // Compares with SamplingName, so the spelling is kept in one place; a sampling left out of
    // this list cannot be chosen on the command line.
    for (const ChromaSampling sampling : {ChromaSampling::k2x2, ChromaSampling::k2x1, ChromaSampling::k1x1}) {
        if (text == SamplingName(sampling)) return sampling;
    }
    return std::nullopt;
}

// Takes its text by value, to rewrite it step by step into six hex digits. The colour is written
// after all the checks, so a refused text leaves it unchanged.
bool ParseColor(std::string text, std::array<uint8_t, 3>* color) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "white") text = "ffffff";
    if (text == "black") text = "000000";
    if (text == "grey" || text == "gray") text = "808080";
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    // Each digit of the short form is doubled: "#abc" becomes "aabbcc", that is 170, 187, 204. The
    // names and the # are dealt with above, so the length can be trusted to tell the forms apart.
    if (text.size() == 3) text = {text[0], text[0], text[1], text[1], text[2], text[2]};
    // Checking the digits here also keeps std::stoi below from throwing on text that is no number.
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        return false;
    }
    for (size_t k = 0; k < 3; ++k) (*color)[k] = static_cast<uint8_t>(std::stoi(text.substr(2 * k, 2), nullptr, 16));
    return true;
}

// "800x600", "800x", "x600": the box --resize fits a picture in; a side of
// 0 or none leaves it free, but not both.
bool ParseBox(const std::string& text, int32_t* width, int32_t* height) {
    // The first x splits the text, so in "800x600x2" the right side is "600x2", which ParseInteger
    // refuses.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    int64_t w = 0, h = 0;
    const std::string left = text.substr(0, x), right = text.substr(x + 1);
    // An empty side skips the parsing and stays 0: "800x" gives 800 and 0. A bare "x" gives 0 and
    // 0 and still succeeds; CheckSizeValue is what refuses a box with both sides free.
    if ((!left.empty() && !ParseInteger(left, 0, 65500, &w)) || (!right.empty() && !ParseInteger(right, 0, 65500, &h))) {
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

// "50%" or "50": the percentage of --scale.
bool ParsePercent(std::string text, int32_t* percent) {
    // One sign is dropped at most, so "50%%" fails. Zero passes here and is refused by
    // CheckSizeValue.
    if (!text.empty() && text.back() == '%') text.pop_back();
    int64_t p = 0;
    if (!ParseInteger(text, 0, 100000, &p)) return false;
    *percent = static_cast<int32_t>(p);
    return true;
}

// True when `args` asks for help before any "--".
bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

// The state of one walk over the arguments. `args` is a reference, so the vector has to outlive
// the parser, and the members are filled in this order by the braces in ParseCommandLine.
struct Parser {
    const std::vector<std::string>& args;
    CliOptions* options;
    std::string* error;
    // How many of -q, -s and --max-size were given, counted in Apply. A repeat counts too: "-q 75
    // -q 80" is refused.
    int modes = 0;

    // Returns false so that a check can end with `return Fail(...)`. The text carries no prefix
    // and no line end, as RunCli adds both.
    bool Fail(const std::string& text) {
        *error = text;
        return false;
    }
    // The limits come from the option's row, so the range that is checked and the range that the
    // message names cannot differ.
    bool Integer(const std::string& name, const std::string& text, const OptionRow& row, int64_t* value) {
        if (ParseInteger(text, row.low, row.high, value)) return true;
        return Fail(name + " takes a whole number from " + std::to_string(row.low) + " to " +
                    std::to_string(row.high) + ", not \"" + text + "\"");
    }
    // Like Integer, for sizes in KBytes. ParseSize explains text it cannot read; a size that it
    // reads but the row does not allow gets its reason here.
    bool Size(const std::string& name, const std::string& text, const OptionRow& row, int64_t* kbytes) {
        std::string why;
        const std::optional<int64_t> size = ParseSize(text, &why);
        if (size && *size >= row.low && *size <= row.high) {
            *kbytes = *size;
            return true;
        }
        if (size) why = "out of range";
        return Fail(name + " takes a size from " + std::to_string(row.low) + " to " + std::to_string(row.high) +
                    " KBytes (20 or 20K, 20KB, 20KiB; 1M, 1MB, 1MiB; 20480B), not \"" + text + "\": " + why);
    }
    // Puts an option's value (its number, its text, or nothing for a switch)
    // into the record.
    void Store(const OptionRow& row, int64_t number, const std::string& text) {
        // Nothing is checked here: results of the parse functions are ignored and the sampling is
        // dereferenced unseen, so a given value has to pass Apply first. A repeated option that
        // holds one value overwrites the earlier one, which is also how a given option replaces a
        // default.
        switch (row.id) {
            case OptionId::kNote: return;
            case OptionId::kVersion: options->version = true; return;
            case OptionId::kFilesFrom: options->filesFrom = text; return;
            case OptionId::kNull: options->nullSeparated = true; return;
            case OptionId::kDryRun: options->dryRun = true; return;
            case OptionId::kHelp: options->help = true; return;
            case OptionId::kJson: options->json = true; return;
            case OptionId::kQuiet: options->verbosity = Verbosity::kQuiet; return;
            case OptionId::kVerbose: options->verbosity = Verbosity::kVerbose; return;
            case OptionId::kForce: options->force = true; return;
            case OptionId::kSkipExisting: options->skipExisting = true; return;
            case OptionId::kPredict: options->predict = true; return;
            case OptionId::kQuality: options->mode = EncodeMode::kQuality; options->quality = static_cast<int>(number); return;
            // -s and --max-size share `kbytes`; `mode` tells which of the two meanings it has.
            case OptionId::kSize: options->mode = EncodeMode::kSize; options->kbytes = static_cast<int>(number); return;
            case OptionId::kMaxSize: options->mode = EncodeMode::kMaxSize; options->kbytes = static_cast<int>(number); return;
            case OptionId::kOutput: options->output = text; return;
            case OptionId::kOutDir: options->outDir = text; return;
            case OptionId::kSamplePercent: options->samplePercent = static_cast<int>(number); return;
            case OptionId::kSeed: options->seed = number; return;
            case OptionId::kJobs: options->jobs = static_cast<unsigned>(number); return;
            case OptionId::kGrayscale: options->grayscale = true; return;
            case OptionId::kPaletteIndex: options->paletteIndex = true; return;
            case OptionId::kBackground: ParseColor(text, &options->background); return;
            case OptionId::kMaxPixels: options->maxPixels = number; return;
            case OptionId::kPage: options->page = static_cast<int32_t>(number); return;
            case OptionId::kStrip: {
                std::string bad;
                // Without kinds the general switch is set; with kinds that switch is left alone
                // and `stripKinds` is filled. `bad` goes unused because CheckSizeValue has already
                // parsed the same text.
                if (text.empty()) options->strip = true;
                else ParseStripKinds(text, &options->stripKinds, &bad);
                return;
            }
            // `sizeOptions` counts the three ways to give a size, so that CheckInputs can refuse a
            // mix: --max-side 800 with --scale 50% makes 2. --upscale modifies them and does not
            // count.
            case OptionId::kMaxSide: options->size.maxSide = static_cast<int32_t>(number); ++options->sizeOptions; return;
            case OptionId::kResize: ParseBox(text, &options->size.width, &options->size.height); ++options->sizeOptions; return;
            case OptionId::kScale: ParsePercent(text, &options->size.percent); ++options->sizeOptions; return;
            case OptionId::kUpscale: options->size.upscale = true; return;
            case OptionId::kAutoOrient: options->autoOrient = true; return;
            case OptionId::kMinQuality: options->minQuality = static_cast<int>(number); return;
            case OptionId::kSuffix: options->suffix = text; return;
            case OptionId::kOptimize: options->coding.optimize = true; return;
            case OptionId::kProgressive: options->coding.progressive = true; return;
            case OptionId::kChromaSampling: options->coding.sampling = *SamplingNamed(text); return;
        }
    }
    // Checks one value against its row and the option's own rules, and stores it once all have
    // passed. An empty value for a number or a size is left to their parsers, whose message also
    // names the range.
    bool Apply(const OptionRow& row, const std::string& name, const std::string& value) {
        int64_t number = 0;
        if (row.kind == ValueKind::kNumber) {
            if (!Integer(name, value, row, &number)) return false;
        } else if (row.kind == ValueKind::kKBytes) {
            // --strip without kinds arrives here with an empty value, so its row has to be a
            // switch for it to get past this test.
            if (!Size(name, value, row, &number)) return false;
        } else if (row.kind != ValueKind::kSwitch && value.empty()) {
            return Fail(name + " needs a value");
        }
        std::array<uint8_t, 3> color{};
        if (row.id == OptionId::kBackground && !ParseColor(value, &color)) {
            return Fail(name + " takes a colour as #RRGGBB, #RGB, white, black or grey, not \"" + value + "\"");
        }
        if (row.id == OptionId::kChromaSampling && !SamplingNamed(value)) {
            return Fail(name + " takes 2x2, 2x1 or 1x1 (4:2:0, 4:2:2, 4:4:4), not \"" + value + "\"");
        }
        if (!CheckSizeValue(row, name, value)) return false;
        // The suffix becomes part of a file name; a separator in it would move the output to
        // another folder, and a colon can name a drive on Windows.
        if (row.id == OptionId::kSuffix && value.find_first_of("/\\:") != std::string::npos) {
            return Fail(name + " takes text for the end of the name, without a folder separator");
        }
        // `++modes` stands last in the condition so that other options do not raise the count.
        if ((row.id == OptionId::kQuality || row.id == OptionId::kSize || row.id == OptionId::kMaxSize) && ++modes > 1) {
            return Fail("give at most one of -q, -s and --max-size");
        }
        Store(row, number, value);
        return true;
    }
    // The values of --resize, --scale and --strip KINDS, which are text.
    bool CheckSizeValue(const OptionRow& row, const std::string& name, const std::string& value) {
        int32_t w = 0, h = 0, p = 0;
        std::string bad;
        StripKinds kinds;
        // "800x0" passes, with the height left free, while "0x0" and "x" do not.
        if (row.id == OptionId::kResize && (!ParseBox(value, &w, &h) || (w == 0 && h == 0))) {
            // Both sides are also 0 when the text is no box at all, since ParseBox then writes
            // nothing. Parsing again tells the two cases apart for the message.
            return Fail(name + " takes WxH, Wx or xH with sides from 1 to 65500 (800x600, 800x, x600), not \"" + value +
                        "\": " + (w == 0 && h == 0 && ParseBox(value, &w, &h) ? "a picture cannot fit in no pixels" : "not such a box"));
        }
        if (row.id == OptionId::kScale && (!ParsePercent(value, &p) || p == 0)) {
            return Fail(name + " takes a percentage above 0 (50% or 50), not \"" + value + "\"");
        }
        if (row.id == OptionId::kStrip && !value.empty() && !ParseStripKinds(value, &kinds, &bad)) {
            return Fail(name + " takes kinds of metadata from " + kStripKindNames + ", not \"" + bad + "\"");
        }
        return true;
    }
    // The defaults that the rows of the command's options give.
    void StoreDefaults() {
        // Has to run after the command is set, as it selects the rows, and before Run, or the
        // defaults would overwrite what the user gave. Going straight to Store keeps a default
        // mode out of `modes`, so a later -s does not clash with it; a default on a size option
        // would still raise `sizeOptions`.
        for (const OptionRow& row : OptionRows()) {
            if (row.defaultValue && (row.commands & CommandBit(options->command)) != 0) {
                Store(row, *row.defaultValue, "");
            }
        }
    }
    // One option at args[*i], its value attached ("--name=value", "-q75") or
    // the next argument.
    bool Option(size_t* i) {
        const std::string& a = args[*i];
        const bool isLong = a.rfind("--", 0) == 0;
        // "--max-size=20K" splits at its =, index 10; "-q75" splits after two characters, so
        // whatever follows the letter is its value. Short switches therefore cannot be run
        // together: the second letter would be an attached value.
        const size_t split = isLong ? a.find('=') : (a.size() > 2 ? 2 : std::string::npos);
        const std::string name = a.substr(0, split);
        const bool attached = split != std::string::npos;
        const OptionRow* found = FindOption(name);
        if (found == nullptr) return Fail("unknown option " + name);
        if ((found->commands & CommandBit(options->command)) == 0) {
            return Fail(name + " is not an option of " + CommandName(options->command));
        }
        // Comes before the general switch rule, which would refuse the attached kinds.
        if (found->id == OptionId::kStrip) {
            // --strip alone, or with kinds: attached, or the next argument when it names only kinds.
            if (attached) return Apply(*found, name, a.substr(split + 1));
            StripKinds kinds;
            std::string bad;
            // The next argument is used up when it parses as kinds; otherwise `*i` stays put and
            // Run reads that argument as an option or an input.
            if (*i + 1 < args.size() && ParseStripKinds(args[*i + 1], &kinds, &bad)) return Apply(*found, name, args[++*i]);
            return Apply(*found, name, "");
        }
        if (found->kind == ValueKind::kSwitch) {
            return attached ? Fail(name + " takes no value") : Apply(*found, name, "");
        }
        // The long form skips its =, the short form has none to skip: "-q=75" yields "=75", which
        // is no number.
        if (attached) return Apply(*found, name, a.substr(split + (isLong ? 1 : 0)));
        if (*i + 1 >= args.size()) return Fail(name + " needs a value");
        // The next argument is taken even when it starts with a dash, which is what lets "-o -"
        // name standard output. Advancing `*i` keeps Run from reading the value again as an input.
        return Apply(*found, name, args[++*i]);
    }
    bool Run() {
        bool optionsEnded = false;
        // Options and inputs may be mixed in any order. A lone "-" is too short to be an option
        // and becomes an input; after "--", a name such as "-x.bmp" does too.
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (!optionsEnded && a == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
                if (!Option(&i)) return false;
            } else if (a.empty()) {
                return Fail("an empty file name");
            } else {
                options->inputs.push_back(a);
            }
        }
        // The checks between options are put off along with the inputs, since CheckInputs makes
        // both: -o together with --suffix is then reported when RunList settles its first window.
        if (!options->filesFrom.empty()) return true;  // the inputs are checked once the list is read
        if (options->nullSeparated) return Fail("-0 goes with --files-from");
        return SettleInputs(options, error);
    }
};

// "help", "help COMMAND", "--help", "-h": the usage page of all commands or of one.
bool ParseHelp(const std::vector<std::string>& args, CliOptions* options, std::string* error) {
    options->help = true;
    if (args.size() == 1) return true;
    // More than one word after help is refused like an unknown name. With none, the command stays
    // unset and HelpText is asked for the general page.
    const std::optional<Command> command = args.size() == 2 ? CommandNamed(args[1]) : std::nullopt;
    if (!command) {
        *error = "help takes one command name: info, curve or encode";
        return false;
    }
    options->command = *command;
    return true;
}

// The last of two or more names on the command line when it looks like an
// output named as other tools take it (encode in.bmp out.jpg): a JPEG name
// that does not exist, with no output option given. Empty otherwise.
std::string MistakenOutput(const CliOptions& options) {
    const std::vector<std::string>& inputs = options.inputs;
    if (inputs.size() < 2 || !options.filesFrom.empty() || !options.output.empty() || !options.outDir.empty() ||
        !options.suffix.empty()) {
        return "";
    }
    const std::string& last = inputs.back();
    // Cut from the last dot on, dot included; a name without a dot gives an empty extension. A dot
    // in a folder's name does no harm: "a.jpg/b" yields ".jpg/b", which does not match.
    std::string extension = last.substr(last.find_last_of('.') == std::string::npos ? last.size() : last.find_last_of('.'));
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".jpg" && extension != ".jpeg") return "";
    std::error_code unknown;
    // The link itself is looked at, so a link whose target is gone still counts as an existing
    // name. The error_code overload reports failures through the status instead of throwing.
    const std::filesystem::file_status status = std::filesystem::symlink_status(FileSystemPath(last), unknown);
    // A name whose state the system will not tell is not taken for absent.
    const bool absent = status.type() == std::filesystem::file_type::not_found;
    return absent ? last : "";
}

}  // namespace

const char* CommandName(Command command) {
    switch (command) {
        case Command::kInfo: return "info";
        case Command::kCurve: return "curve";
        case Command::kEncode: return "encode";
        case Command::kNone: break;
    }
    return "";
}

// Splits a list held in memory. A last name without a terminator counts, and a terminator at the
// very end adds no empty name: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> ListedNames(const std::string& text, bool nullSeparated) {
    std::vector<std::string> names;
    const char end = nullSeparated ? '\0' : '\n';
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find(end, start);
        if (stop == std::string::npos) stop = text.size();
        std::string name = text.substr(start, stop - start);
        // Done before the test for a blank line, so that a line holding just a carriage return is
        // skipped too. Between NULs both steps are left out: a name there may end in a carriage
        // return, and an empty one is kept for CheckInputs to refuse.
        if (!nullSeparated && !name.empty() && name.back() == '\r') name.pop_back();
        if (!nullSeparated && name.empty()) {  // a blank line, skipped as the tool's NameList does
            start = stop + 1;
            continue;
        }
        names.push_back(std::move(name));
        start = stop + 1;
    }
    return names;
}

// Stops at the first rule broken, so the order decides which message the user sees. For a list,
// `inputs` holds one window; what spans several windows, such as a second "-", is tracked by
// RunList.
bool CheckInputs(const CliOptions& options, std::string* error) {
    const auto fail = [error](const std::string& text) {
        *error = text;
        return false;
    };
    const std::vector<std::string>& inputs = options.inputs;
    if (inputs.empty()) return fail("no input file (name a picture file, or - for standard input)");
    if (std::find(inputs.begin(), inputs.end(), std::string()) != inputs.end()) return fail("an empty file name");
    // The list itself uses up standard input when it is read from "-", so it counts as one
    // reading.
    const auto fromStandardInput = std::count(inputs.begin(), inputs.end(), kStandardStream) +
                                   (options.filesFrom == kStandardStream ? 1 : 0);
    if (fromStandardInput > 1) return fail("standard input (-) can be read only once");
    // The rules below concern how a picture is encoded and where it goes; info and curve are done
    // here.
    if (options.command != Command::kEncode) return true;
    if (options.predict && options.mode != EncodeMode::kQuality) {
        return fail("--predict goes with -q (-s and --max-size always predict)");
    }
    if (options.sizeOptions > 1) return fail("give at most one of --max-side, --resize and --scale");
    if (options.minQuality && options.mode != EncodeMode::kMaxSize) {
        return fail("--min-quality goes with --max-size (the limit it keeps its quality under)");
    }
    // 100% keeps the size and passes; 150% needs --upscale.
    if (options.size.percent > 100 && !options.size.upscale) {
        return fail("--scale " + std::to_string(options.size.percent) + "% enlarges the picture: add --upscale");
    }
    if (options.size.upscale && options.sizeOptions == 0) return fail("--upscale goes with --max-side, --resize or --scale");
    if (!options.output.empty() && !options.outDir.empty()) return fail("-o and --out-dir exclude each other");
    if (!options.output.empty() && !options.suffix.empty()) return fail("-o and --suffix exclude each other");
    if (!options.output.empty() && inputs.size() != 1) return fail("-o takes one input only (--out-dir takes many)");
    if (options.force && options.skipExisting) return fail("--force and --skip-existing exclude each other");
    const bool fromPipe = std::count(inputs.begin(), inputs.end(), kStandardStream) > 0;
    // Standard input passes with -o, or as the lone input without --out-dir or --suffix, the case
    // for which SettleInputs fills in the output.
    if (fromPipe && options.output.empty() && (inputs.size() > 1 || !options.outDir.empty() || !options.suffix.empty())) {
        return fail("standard input (-) has no name to derive an output from: give it alone (its JPEG goes to "
                    "standard output), or with -o FILE");
    }
    // Left to the end because it asks the file system, which the rules above do not.
    if (const std::string name = MistakenOutput(options); !name.empty()) {
        return fail(name + " does not exist; to write the JPEG there, use -o " + name);
    }
    return true;
}

// CheckInputs goes first: it has refused a lone "-" with --out-dir or --suffix, so the output set
// here conflicts with neither.
bool SettleInputs(CliOptions* options, std::string* error) {
    if (!CheckInputs(*options, error)) return false;
    if (options->command == Command::kEncode && options->output.empty() &&
        options->inputs == std::vector<std::string>{kStandardStream}) {
        // Moved from a string of its own: GCC 12 warns falsely (-Wrestrict) on assigning the literal.
        options->output = std::string(kStandardStream);
        // Tells this case from a written "-o -": TerminalProblem refuses a terminal as output for
        // the implied one alone.
        options->outputImplied = true;
    }
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error) {
    *options = CliOptions{};
    if (args.empty()) {
        *error = "no command";
        return false;
    }
    const std::string& first = args[0];
    if (first == "help" || first == "--help" || first == "-h") return ParseHelp(args, options, error);
    // Looked up in the option table, so whatever spellings it lists for the version work here
    // without a command.
    if (const OptionRow* row = FindOption(first); row != nullptr && row->id == OptionId::kVersion) {
        options->version = true;
        if (args.size() == 1) return true;
        *error = first + " takes no other argument";
        return false;
    }
    const std::optional<Command> command = CommandNamed(first);
    if (!command) {
        *error = first[0] == '-' ? "give a command before the options: info, curve or encode"
                                 : "unknown command " + first + " (the commands are info, curve and encode)";
        return false;
    }
    options->command = *command;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Looked for before any parsing, so the help appears even when another argument is wrong. The
    // command is already set, which selects its page.
    if (AsksForHelp(rest)) {
        options->help = true;
        return true;
    }
    // `rest` leaves out the command, so the walk starts at the first option or input, and it lives
    // until Run returns.
    Parser parser{rest, options, error};
    parser.StoreDefaults();
    return parser.Run();
}

}  // namespace tarnwell::cli
