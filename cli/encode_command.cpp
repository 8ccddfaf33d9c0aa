// tarnwell encode: each input written as a JPEG file by quality, by the rate
// curve's prediction for a size (-s, as the window's By Size does), or at the
// highest quality whose whole file fits a size (--max-size).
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
#include "ratecontrol/file_writer.h"
#include "ratecontrol/size_search.h"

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
// usable curve. Waits for the curve's worker.
std::vector<double> CurvePrediction(Picture& picture) {
    picture.WaitForWorker();
    if (!picture.curveBitsPerPixel || !picture.curveQuality) return {};
    return PredictedFileBytes(picture.curveLength, picture.curveQuality.get(), picture.curveBitsPerPixel.get(),
                              PixelCount(picture), picture.infoHeader.biBitCount);
}

bool EncodeByQualityOrSize(const CliOptions& options, Picture& picture, const std::string& output, Outcome* outcome,
                           JobReport* report) {
    int quality = options.mode == EncodeMode::kQuality ? options.quality : -1;
    int size = options.mode == EncodeMode::kQuality ? -1 : options.kbytes;
    if (options.mode == EncodeMode::kSize) outcome->target = int64_t{options.kbytes} * 1024;
    std::string failure;
    picture.EncodePicture(quality, size, output.c_str(), &failure);
    if (size <= 0) {
        Fail(report, failure.empty() ? picture.path + ": the picture could not be coded"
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
                         " KBytes; nothing written");
        return false;
    }
    if (found.quality < 0) {
        Fail(report, picture.path + ": the picture could not be coded");
        return false;
    }
    const WriteStatus written = WriteFileAtomically(output, found.file);
    if (!written.ok) {
        Fail(report, output + ": cannot write: " + written.reason);
        return false;
    }
    outcome->quality = found.quality;
    outcome->bytes = found.bytes;
    return true;
}

std::string OutcomeJson(const CliOptions& options, const Picture& picture, const std::string& output,
                        const Outcome& outcome) {
    return JsonObject()
        .Text("path", picture.path)
        .Text("output", output)
        .Integer("side", int64_t{picture.infoHeader.biWidth})
        .Integer("bitCount", int64_t{picture.infoHeader.biBitCount})
        .Text("mode", ModeName(options.mode))
        .Integer("quality", int64_t{outcome.quality})
        .Integer("bytes", int64_t{outcome.bytes})
        .Integer("target", outcome.target)
        .Integer("predictedBytes", outcome.predictedBytes)
        .Integer("codings", outcome.codings)
        .Finish();
}

std::string OutcomeText(const std::string& output, const Outcome& outcome) {
    std::string text = std::to_string(outcome.bytes) + " bytes written to " + output + " (quality " +
                       std::to_string(outcome.quality);
    if (outcome.target) text += ", target " + std::to_string(*outcome.target) + " bytes";
    return text + ")\n";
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
        const std::optional<size_t> input = Find(inputNames, key, inputFiles, id);
        if (input) refusal = output + ": refusing to replace the input file " + options.inputs[*input];
        const std::optional<size_t> earlier = Find(outputNames, key, outputFiles, id);
        if (refusal.empty() && earlier) refusal = output + ": already the output of " + options.inputs[*earlier];
        std::error_code error;
        // A link is there even when it leads nowhere.
        const bool there = std::filesystem::exists(std::filesystem::symlink_status(output, error));
        if (refusal.empty() && !options.force && there) {
            refusal = output + " already exists (--force replaces it)";
        }
        outputNames.emplace(key, i);
        if (id) outputFiles.emplace(*id, i);
        plan.outputs.push_back(output);
        plan.refusals.push_back(refusal);
    }
    return plan;
}

JobReport EncodeJob(const CliOptions& options, const std::string& input, const std::string& output,
                    const std::string& refusal) {
    JobReport report;
    ConsoleDisplay display;
    std::unique_ptr<Picture> picture;
    if (!refusal.empty()) {
        Fail(&report, refusal);
    } else {
        picture = OpenPicture(input, options.samplePercent, display, &report);
    }
    if (picture && picture->bytesPerPixel != 1 && picture->bytesPerPixel != 3) {
        Fail(&report, input + ": only 8-bit and 24-bit pictures can be coded");
    }
    Outcome outcome;
    if (report.ok) {
        const std::vector<double> predicted = CurvePrediction(*picture);
        const bool done = options.mode == EncodeMode::kMaxSize
                              ? EncodeWithinSize(options, *picture, output, predicted, &outcome, &report)
                              : EncodeByQualityOrSize(options, *picture, output, &outcome, &report);
        if (done && !predicted.empty()) {
            outcome.predictedBytes = std::llround(predicted[static_cast<size_t>(outcome.quality)]);
        }
    }
    if (!report.ok) {
        if (options.json) report.out = ErrorJson(input, report) + "\n";
        return report;
    }
    report.out = options.json ? OutcomeJson(options, *picture, output, outcome) + "\n" : OutcomeText(output, outcome);
    return report;
}

}  // namespace tarnwell::cli
