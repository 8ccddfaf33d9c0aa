// tarnwell encode: each input written as a JPEG file by quality, by the rate
// curve's prediction for a size (-s, as the window's By Size does), or at the
// highest quality whose whole file fits a size (--max-size).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "cli/commands.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "cli/file_identity.h"
#include "cli/output_name.h"
#include "cli/picture_job.h"
#include "ratecontrol/encode_picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/file_writer.h"
#include "ratecontrol/rate_curve.h"
#include "ratecontrol/size_search.h"
#include "picture/file_path.h"

namespace tarnwell::cli {

namespace {

struct Outcome {
    int quality = -1;
    int32_t bytes = -1;
    std::optional<int64_t> target;
    std::optional<int64_t> predictedBytes;
    std::optional<int64_t> codings;
};

const char* ModeName(EncodeMode mode) {
    switch (mode) {
        case EncodeMode::kQuality: return "quality";
        case EncodeMode::kSize: return "size";
        case EncodeMode::kMaxSize: return "max-size";
    }
    return "";
}

// File size at every quality as the rate curve predicts it; empty without a
// usable curve. An 8-bit picture's curve comes from its worker (waited for); a
// colour picture's, for --max-size only, is measured here from its sample in
// the same way.
std::vector<double> CurvePrediction(const CliOptions& options, Picture& picture) {
    picture.WaitForWorker();
    if (picture.bytesPerPixel != 3) return CurvePredictedFileBytes(picture);
    if (options.mode != EncodeMode::kMaxSize) return {};
    const std::vector<double> quality = CurveQualities(), bitsPerPixel = MeasureCurveNow(picture);
    return PredictedFileBytes(static_cast<int>(quality.size()), quality.data(), bitsPerPixel.data(),
                              PixelCount(picture), picture.infoHeader.biBitCount);
}

// -q needs neither sample nor curve unless --predict asks for predictedBytes.
bool NeedsCurve(const CliOptions& options) { return options.mode != EncodeMode::kQuality || options.predict; }

// The JPEG file for standard output goes into the report's out, which is
// delivered in input order like any report.
bool Deliver(const std::string& output, const std::vector<uint8_t>& file, JobReport* report) {
    if (output == kStandardStream) {
        report->out.assign(file.begin(), file.end());
        return true;
    }
    const WriteStatus written = WriteFileAtomically(output, file);
    if (written.ok) return true;
    Fail(report, output + ": cannot write: " + written.reason);
    return false;
}

bool EncodeByQualityOrSize(const CliOptions& options, Picture& picture, const std::string& output, Outcome* outcome,
                           JobReport* report) {
    const bool bySize = options.mode == EncodeMode::kSize;
    if (bySize) outcome->target = int64_t{options.kbytes} * 1024;
    int quality = bySize ? -1 : options.quality;
    int size = bySize ? options.kbytes : -1;
    std::string failure;
    if (output == kStandardStream) {
        if (bySize) quality = picture.QualityForSize(options.kbytes);
        std::vector<uint8_t> file;
        size = quality < 0 ? -1 : EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), quality, &file);
        if (size > 0) Deliver(output, file, report);
    } else {
        picture.EncodePicture(quality, size, output.c_str(), &failure);
    }
    if (size <= 0) {
        Fail(report, failure.empty() ? InputName(picture.path) + ": the picture could not be coded"
                                     : output + ": cannot write: " + failure);
        return false;
    }
    outcome->quality = quality;
    outcome->bytes = size;
    return true;
}

bool EncodeWithinSize(const CliOptions& options, Picture& picture, const std::string& output,
                      const std::vector<double>& predicted, Outcome* outcome, JobReport* report) {
    const int64_t target = int64_t{options.kbytes} * 1024;
    outcome->target = target;
    const SizeSearchResult found = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(), target, predicted);
    outcome->codings = found.codings;
    if (found.quality == -1) {
        Fail(report, picture.path + ": no quality from 0 to 100 fits in " + std::to_string(options.kbytes) +
                         " KBytes (" + GroupedNumber(target) + " bytes); nothing written");
        return false;
    }
    if (found.quality < 0) {
        Fail(report, picture.path + ": the picture could not be coded");
        return false;
    }
    if (!Deliver(output, found.file, report)) return false;
    outcome->quality = found.quality;
    outcome->bytes = found.bytes;
    return true;
}

std::optional<double> TargetRatio(const Outcome& outcome) {
    if (!outcome.target || *outcome.target <= 0) return std::nullopt;
    return static_cast<double>(outcome.bytes) / static_cast<double>(*outcome.target);
}

std::string OutcomeJson(const CliOptions& options, const std::string& input, const Picture& picture,
                        const std::string& output, const Outcome& outcome) {
    const std::optional<double> ratio = TargetRatio(outcome);
    return JsonObject()
        .Text("path", input)
        .Text("output", output)
        .Integer("side", int64_t{picture.infoHeader.biWidth})
        .Integer("bitCount", int64_t{picture.infoHeader.biBitCount})
        .Text("mode", ModeName(options.mode))
        .Integer("quality", int64_t{outcome.quality})
        .Integer("bytes", int64_t{outcome.bytes})
        .Integer("target", outcome.target)
        .Number("ratio", ratio ? *ratio : std::nan(""))
        .Integer("predictedBytes", outcome.predictedBytes)
        .Integer("codings", outcome.codings)
        .Finish();
}

std::string OutcomeText(const std::string& output, const Outcome& outcome) {
    const std::string where = output == kStandardStream ? "standard output" : output;
    std::string text = std::to_string(outcome.bytes) + " bytes written to " + where + " (quality " +
                       std::to_string(outcome.quality);
    if (outcome.target) text += ", target " + std::to_string(*outcome.target) + " bytes";
    return text + ")\n";
}

// -s promises the rate curve's prediction, not the size: say when the file
// is more than 10 % away from it.
void WarnWhenFarFromTarget(const std::string& name, const Outcome& outcome, JobReport* report) {
    const std::optional<double> ratio = TargetRatio(outcome);
    if (!ratio || std::fabs(*ratio - 1.0) <= 0.1) return;
    Say(report, name + ": " + GroupedNumber(outcome.bytes) + " bytes for a " + GroupedNumber(*outcome.target) +
                    "-byte target (quality " + std::to_string(outcome.quality) +
                    "); --max-size finds the highest quality that fits");
}

std::string MeasuredText(const Picture& picture, const Outcome& outcome, int64_t start) {
    std::string text = picture.path + ": ";
    // -q without --predict needs no rate curve and samples nothing.
    if (picture.sampleCount > 0) text += std::to_string(picture.sampleCount) + " rectangles sampled; ";
    if (outcome.predictedBytes) {
        text += GroupedNumber(*outcome.predictedBytes) + " bytes predicted at quality " +
                std::to_string(outcome.quality) + "; ";
    }
    if (outcome.codings) text += std::to_string(*outcome.codings) + " codings; ";
    return text + SecondsSince(start);
}

using Names = std::unordered_map<std::filesystem::path::string_type, size_t>;
using Files = std::unordered_map<FileIdentity, size_t, FileIdentityHash>;

// The index recorded for a path by its name or, where it exists, by the file
// it reaches.
std::optional<size_t> Find(const Names& names, const Names::key_type& key, const Files& files,
                           const std::optional<FileIdentity>& id) {
    if (const auto name = names.find(key); name != names.end()) return name->second;
    if (id) {
        if (const auto file = files.find(*id); file != files.end()) return file->second;
    }
    return std::nullopt;
}

// Why nothing may be written at `output` whatever --force says, or whether it
// holds a file that --force would replace: a folder, a FIFO, a socket, a
// device or a link to nothing is never replaced, and a name whose state the
// system will not tell (a folder that may not be searched) is not taken for
// absent.
struct OutputState {
    bool exists = false;
    std::string neverReplaced;  // what is there, when it is never replaced
};

OutputState StateOf(const std::string& output) {
    namespace fs = std::filesystem;
    OutputState state;
    std::error_code error;
    const fs::file_status link = fs::symlink_status(FileSystemPath(output), error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        state.exists = true;
        state.neverReplaced = "cannot tell what is there (" + error.message() + "), so it is not written";
        return state;
    }
    if (!fs::exists(link)) return state;
    state.exists = true;
    fs::file_status reached = link;
    if (fs::is_symlink(link)) {
        reached = fs::status(FileSystemPath(output), error);
        if (!fs::exists(reached)) {
            state.neverReplaced = "a symbolic link to a file that does not exist is there; it is never replaced";
            return state;
        }
    }
    const char* kind = nullptr;
    switch (reached.type()) {
        case fs::file_type::regular: return state;
        case fs::file_type::directory: kind = "a folder"; break;
        case fs::file_type::fifo: kind = "a FIFO"; break;
        case fs::file_type::socket: kind = "a socket"; break;
        case fs::file_type::block: kind = "a block device"; break;
        case fs::file_type::character: kind = "a character device"; break;
        default: kind = "something other than a regular file"; break;
    }
    state.neverReplaced = std::string(kind) + " is there, not a file; it is never replaced";
    return state;
}

}  // namespace

OutputPlan PlanOutputs(const CliOptions& options) {
    // Every path is normalised and examined once, then looked up in hash
    // tables, so a batch plans in time linear in its inputs.
    const size_t count = options.inputs.size();
    Names inputNames, outputNames;
    Files inputFiles, outputFiles;
    inputNames.reserve(count);
    outputNames.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (options.inputs[i] == kStandardStream) continue;  // standard input is no file of the batch
        inputNames.emplace(PathKey(options.inputs[i]), i);
        if (const auto id = IdentityOf(options.inputs[i])) inputFiles.emplace(*id, i);
    }
    OutputPlan plan;
    plan.outputs.reserve(count);
    plan.refusals.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string output = OutputPathFor(options.inputs[i], options.output, options.outDir);
        const auto key = PathKey(output);
        // Links followed: a link or hard link to an input is that input.
        const std::optional<FileIdentity> id = IdentityOf(output);
        std::string refusal;
        if (output == kStandardStream) {  // a stream, never a file of the batch
            plan.outputs.push_back(output);
            plan.refusals.push_back(refusal);
            continue;
        }
        const std::optional<size_t> input = Find(inputNames, key, inputFiles, id);
        if (input) refusal = output + ": refusing to replace the input file " + options.inputs[*input];
        const std::optional<size_t> earlier = Find(outputNames, key, outputFiles, id);
        if (refusal.empty() && earlier) refusal = output + ": already the output of " + options.inputs[*earlier];
        const OutputState state = StateOf(output);
        if (refusal.empty() && !state.neverReplaced.empty()) refusal = output + ": " + state.neverReplaced;
        if (refusal.empty() && !options.force && state.exists) refusal = output + ": already exists (--force replaces it)";
        outputNames.emplace(key, i);
        if (id) outputFiles.emplace(*id, i);
        plan.outputs.push_back(output);
        plan.refusals.push_back(refusal);
    }
    return plan;
}

JobReport EncodeJob(const JobContext& context, const std::string& input, const std::string& output,
                    const std::string& refusal) {
    const CliOptions& options = context.options;
    const int64_t start = NowNanoseconds();
    JobReport report;
    ConsoleDisplay display;
    std::unique_ptr<Picture> picture;
    if (!refusal.empty()) {
        Fail(&report, refusal);
    } else {
        picture = OpenPicture(input, context.standardInput, NeedsCurve(options) ? Needs::kRateCurve : Needs::kPixels,
                              options.samplePercent, display, &report);
    }
    if (picture && picture->bytesPerPixel != 1 && picture->bytesPerPixel != 3) {
        Fail(&report, picture->path + ": a " + std::to_string(picture->infoHeader.biBitCount) +
                          "-bit picture; only 8-bit and 24-bit pictures can be coded");
    }
    Outcome outcome;
    if (report.ok) {
        const std::vector<double> predicted = NeedsCurve(options) ? CurvePrediction(options, *picture) : std::vector<double>();
        const bool done = options.mode == EncodeMode::kMaxSize
                              ? EncodeWithinSize(options, *picture, output, predicted, &outcome, &report)
                              : EncodeByQualityOrSize(options, *picture, output, &outcome, &report);
        if (done && !predicted.empty()) {
            outcome.predictedBytes = std::llround(predicted[static_cast<size_t>(outcome.quality)]);
        }
    }
    // With -o - the JPEG file is all that goes to stdout: the report goes to stderr.
    const bool toStdout = output == kStandardStream;
    std::string& reportStream = toStdout ? report.err : report.out;
    if (!report.ok) {
        if (options.json) reportStream += ErrorJson(input, report) + "\n";
        return report;
    }
    if (options.json) {
        reportStream += OutcomeJson(options, input, *picture, output, outcome) + "\n";
    } else if (options.verbosity != Verbosity::kQuiet) {
        reportStream += OutcomeText(output, outcome);
    }
    if (options.verbosity != Verbosity::kQuiet && options.mode == EncodeMode::kSize) {
        WarnWhenFarFromTarget(picture->path, outcome, &report);
    }
    if (options.verbosity == Verbosity::kVerbose) Say(&report, MeasuredText(*picture, outcome, start));
    return report;
}

}  // namespace tarnwell::cli
