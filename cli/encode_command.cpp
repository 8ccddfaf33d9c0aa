// tarnwell encode: each input written as a JPEG file by quality, by the rate
// curve's prediction for a size (-s, as the window's By Size does), or at the
// highest quality whose whole file fits a size (--max-size).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "cli/output_file.h"
#include "cli/output_name.h"
#include "cli/picture_job.h"
#include "ratecontrol/encode_picture.h"
#include "ratecontrol/rate_curve.h"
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
// usable curve. An 8-bit picture's curve comes from its worker (waited for); a
// colour picture's is measured here from its sample in the same way.
std::vector<double> CurvePrediction(Picture& picture) {
    picture.WaitForWorker();
    if (picture.bytesPerPixel != 3) return CurvePredictedFileBytes(picture);
    const std::vector<double> quality = CurveQualities(), bitsPerPixel = MeasureCurveNow(picture);
    return PredictedFileBytes(static_cast<int>(quality.size()), quality.data(), bitsPerPixel.data(),
                              PixelCount(picture), picture.infoHeader.biBitCount);
}

// -q needs neither sample nor curve unless --predict asks for predictedBytes.
bool NeedsCurve(const CliOptions& options) { return options.mode != EncodeMode::kQuality || options.predict; }

bool EncodeByQualityOrSize(const CliOptions& options, Picture& picture, const std::string& output, Outcome* outcome,
                           JobReport* report) {
    int quality = options.mode == EncodeMode::kQuality ? options.quality : -1;
    int size = options.mode == EncodeMode::kQuality ? -1 : options.kbytes;
    if (options.mode == EncodeMode::kSize) outcome->target = int64_t{options.kbytes} * 1024;
    picture.EncodePicture(quality, size, output.c_str());
    if (size <= 0) {
        Fail(report, output + ": the file could not be written");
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
    if (found.quality < 0 || !WriteWholeFile(output, found.file)) {
        Fail(report, output + ": the file could not be written");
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

}  // namespace

OutputPlan PlanOutputs(const CliOptions& options) {
    OutputPlan plan;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const std::string output = OutputPathFor(options.inputs[i], options.output, options.outDir);
        std::string refusal;
        for (const std::string& input : options.inputs) {
            if (refusal.empty() && SamePath(output, input)) {
                refusal = output + ": refusing to replace the input file " + input;
            }
        }
        for (size_t k = 0; k < i && refusal.empty(); ++k) {
            if (SamePath(output, plan.outputs[k])) {
                refusal = output + ": already the output of " + options.inputs[k];
            }
        }
        std::error_code error;
        if (refusal.empty() && !options.force && std::filesystem::exists(std::filesystem::path(output), error)) {
            refusal = output + " already exists (--force replaces it)";
        }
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
        picture = OpenPicture(input, NeedsCurve(options) ? Needs::kRateCurve : Needs::kPixels, options.samplePercent,
                              display, &report);
    }
    if (picture && picture->bytesPerPixel != 1 && picture->bytesPerPixel != 3) {
        Fail(&report, input + ": only 8-bit and 24-bit pictures can be coded");
    }
    Outcome outcome;
    if (report.ok) {
        const std::vector<double> predicted = NeedsCurve(options) ? CurvePrediction(*picture) : std::vector<double>();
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
