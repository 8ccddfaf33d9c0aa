// tarnwell encode: each input written as a JPEG file by quality, by the rate
// curve's prediction for a size (-s, as the window's By Size does), or at the
// highest quality whose whole file fits a size (--max-size).
#include <cmath>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "cli/open_picture.h"
#include "cli/report_messages.h"
#include "cli/stopwatch.h"
#include "files/file_writer.h"
#include "files/grouped_digits.h"
#include "picture/metadata_segments.h"
#include "ratecontrol/byte_units.h"
#include "ratecontrol/encode_picture.h"
#include "ratecontrol/jpeg_metadata.h"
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
// colour picture's, for --max-size only, is measured here from its sample in
// the same way.
std::vector<double> CurvePrediction(const CliOptions& options, Picture& picture) {
    picture.WaitForWorker();
    if (picture.bytesPerPixel != 3) return CurvePredictedFileBytes(picture);
    if (options.mode != EncodeMode::kMaxSize) return {};
    return MeasuredPredictedFileBytes(picture);
}

// -q needs neither sample nor curve unless --predict asks for predictedBytes.
bool NeedsCurve(const CliOptions& options) { return options.mode != EncodeMode::kQuality || options.predict; }

// Why `output` was not written, as the report says it.
std::string WriteFailure(const std::string& output, const WriteStatus& status) {
    return output + (status.targetExists ? ": already exists (--force replaces it)" : ": cannot write: " + status.reason);
}

// Puts the coded file where it goes: a file, written through the one writer
// under its temporary name and left in the report for the batch to flush and
// rename together with others, or standard output, through the report's out,
// which is delivered in input order like any report. Without --force nothing
// is replaced, not even a file that appeared at the name after the batch was
// planned (up to the rename itself).
bool Deliver(const CliOptions& options, const std::string& output, const uint8_t* file, size_t count,
             JobReport* report) {
    if (output == kStandardStream) {
        report->out.assign(file, file + count);
        return true;
    }
    auto writer = std::make_unique<FileWriter>();
    WriteStatus written = writer->Open(output, WriteOptions{.replace = options.force});
    if (written.ok) written = writer->Write(file, count);
    if (written.ok) {
        report->pending = std::move(writer);
        return true;
    }
    Fail(report, WriteFailure(output, written));
    return false;
}

bool EncodeByQualityOrSize(const CliOptions& options, Picture& picture, const std::string& output, Outcome* outcome,
                           JobReport* report) {
    const bool bySize = options.mode == EncodeMode::kSize;
    if (bySize) outcome->target = KBytesToBytes(options.kbytes);
    const EncodedRequest request =
        EncodeRequest(picture, bySize ? -1 : options.quality, bySize ? options.kbytes : -1);
    if (request.file.size <= 0) {
        Fail(report, InputName(picture.path) + ": the picture could not be coded");
        return false;
    }
    outcome->quality = request.quality;
    outcome->bytes = request.file.size;
    if (picture.segments.empty() && !picture.density.given) {
        return Deliver(options, output, request.file.bytes, static_cast<size_t>(request.file.size), report);
    }
    // The input's metadata goes behind the JFIF header of a copy of the file.
    std::vector<uint8_t> file(request.file.bytes, request.file.bytes + request.file.size);
    InsertSegments(picture.segments, picture.density, &file);
    outcome->bytes = static_cast<int32_t>(file.size());
    return Deliver(options, output, file.data(), file.size(), report);
}

bool EncodeWithinSize(const CliOptions& options, Picture& picture, const std::string& output,
                      const std::vector<double>& predicted, Outcome* outcome, JobReport* report) {
    const int64_t target = KBytesToBytes(options.kbytes);
    outcome->target = target;
    // The input's metadata goes into the file too: the coded picture gets what it leaves.
    const int64_t metadata = static_cast<int64_t>(SegmentBytes(picture.segments));
    if (const std::string why = MetadataOverLimit(picture.segments, target); !why.empty()) {
        Fail(report, picture.path + ": " + why + "; nothing written");
        return false;
    }
    SizeSearchResult found;
    found.quality = -1;
    if (target > metadata) {
        found = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(), target - metadata, predicted);
    }
    outcome->codings = found.codings;
    if (found.quality == -1) {
        Fail(report, picture.path + ": no quality from 0 to 100 fits in " + std::to_string(options.kbytes) +
                         " KBytes (" + GroupedDigits(target) + " bytes)" +
                         (metadata > 0 ? " with its " + GroupedDigits(metadata) + " bytes of metadata (--strip drops it)"
                                       : std::string()) +
                         "; nothing written");
        return false;
    }
    if (found.quality < 0) {
        Fail(report, picture.path + ": the picture could not be coded");
        return false;
    }
    InsertSegments(picture.segments, picture.density, &found.file);
    if (!Deliver(options, output, found.file.data(), found.file.size(), report)) return false;
    outcome->quality = found.quality;
    outcome->bytes = static_cast<int32_t>(found.file.size());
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
        .Integer("side", SideOf(picture))
        .Integer("width", int64_t{picture.infoHeader.biWidth})
        .Integer("height", int64_t{picture.infoHeader.biHeight})
        .Boolean("scaled", picture.scaled)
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
// is more than 10 % away from it, unless --max-size could do no better (a
// file too small at quality 100, too big at quality 0).
void WarnWhenFarFromTarget(const std::string& name, const Outcome& outcome, JobReport* report) {
    const std::optional<double> ratio = TargetRatio(outcome);
    if (!ratio || std::fabs(*ratio - 1.0) <= 0.1) return;
    if ((outcome.quality == 100 && *ratio < 1.0) || (outcome.quality == 0 && *ratio > 1.0)) return;
    Say(report, name + ": " + GroupedDigits(outcome.bytes) + " bytes for a " + GroupedDigits(*outcome.target) +
                    "-byte target (quality " + std::to_string(outcome.quality) +
                    "); --max-size finds the highest quality that fits");
}

std::string MeasuredText(const Picture& picture, const Outcome& outcome, int64_t start) {
    std::string text = picture.path + ": ";
    // -q without --predict needs no rate curve and samples nothing.
    if (picture.sampleCount > 0) text += std::to_string(picture.sampleCount) + " rectangles sampled; ";
    if (outcome.predictedBytes) {
        text += GroupedDigits(*outcome.predictedBytes) + " bytes predicted at quality " +
                std::to_string(outcome.quality) + "; ";
    }
    if (outcome.codings) text += std::to_string(*outcome.codings) + " codings; ";
    return text + SecondsSince(start);
}

// --dry-run: the quality the run would code at, as far as it is known
// without coding (-1 when not), and the size the rate curve predicts for it.
// -q takes its quality, -s the one the run takes (for a picture without a
// curve that is found by coding in memory), --max-size the highest quality
// whose predicted size fits, where the run's search begins.
Outcome PlannedOutcome(const CliOptions& options, Picture& picture, const std::vector<double>& predicted) {
    Outcome outcome;
    switch (options.mode) {
        case EncodeMode::kQuality: outcome.quality = options.quality; break;
        case EncodeMode::kSize:
            outcome.target = KBytesToBytes(options.kbytes);
            outcome.quality = picture.QualityForSize(options.kbytes);
            break;
        case EncodeMode::kMaxSize:
            outcome.target = KBytesToBytes(options.kbytes);
            for (size_t q = 0; q < predicted.size(); ++q) {
                if (predicted[q] <= static_cast<double>(*outcome.target)) outcome.quality = static_cast<int>(q);
            }
            break;
    }
    if (outcome.quality >= 0 && static_cast<size_t>(outcome.quality) < predicted.size()) {
        outcome.predictedBytes = std::llround(predicted[static_cast<size_t>(outcome.quality)]);
    }
    return outcome;
}

std::string PlanJson(const CliOptions& options, const std::string& input, const Picture& picture,
                     const std::string& output, const Outcome& outcome) {
    return JsonObject()
        .Text("path", input)
        .Text("output", output)
        .Integer("side", int64_t{picture.infoHeader.biWidth})
        .Integer("bitCount", int64_t{picture.infoHeader.biBitCount})
        .Text("mode", ModeName(options.mode))
        .Integer("quality", outcome.quality >= 0 ? std::optional<int64_t>(outcome.quality) : std::nullopt)
        .Integer("bytes", std::nullopt)
        .Integer("target", outcome.target)
        .Integer("predictedBytes", outcome.predictedBytes)
        .Boolean("dryRun", true)
        .Finish();
}

std::string PlanText(const std::string& output, const Outcome& outcome) {
    const std::string where = output == kStandardStream ? "standard output" : output;
    std::string text = "would write " + where + " (";
    text += outcome.quality >= 0 ? "quality " + std::to_string(outcome.quality) : "quality found by coding";
    if (outcome.predictedBytes) text += ", " + std::to_string(*outcome.predictedBytes) + " bytes predicted";
    if (outcome.target) text += ", target " + std::to_string(*outcome.target) + " bytes";
    return text + ")\n";
}

}  // namespace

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
                              options, display, &report);
    }
    if (picture && picture->bytesPerPixel != 1 && picture->bytesPerPixel != 3) {
        Fail(&report, picture->path + ": a " + std::to_string(picture->infoHeader.biBitCount) +
                          "-bit picture; only 8-bit and 24-bit pictures can be coded");
    }
    // With -o - the JPEG file is all that goes to stdout: the report goes to stderr.
    const bool toStdout = output == kStandardStream;
    std::string& reportStream = toStdout ? report.err : report.out;
    if (options.dryRun && report.ok) {
        const std::vector<double> predicted = NeedsCurve(options) ? CurvePrediction(options, *picture) : std::vector<double>();
        const Outcome planned = PlannedOutcome(options, *picture, predicted);
        if (options.json) {
            reportStream += PlanJson(options, input, *picture, output, planned) + "\n";
        } else if (options.verbosity != Verbosity::kQuiet) {
            reportStream += PlanText(output, planned);
        }
        return report;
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
    if (report.pending) {
        // The report above holds once the file is committed; otherwise it
        // gives way to the failure.
        const bool json = options.json;
        report.committed = [json, input, output](JobReport* done, const WriteStatus& status) {
            if (status.ok) return;
            *done = JobReport{};
            Fail(done, WriteFailure(output, status));
            if (json) done->out += ErrorJson(input, *done) + "\n";
        };
    }
    return report;
}

}  // namespace tarnwell::cli
