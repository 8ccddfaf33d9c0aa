// tarnwell encode: each input written as a JPEG file by quality, by the rate
// curve's prediction for a size (-s, as the window's By Size does), or at the
// highest quality whose whole file fits a size (--max-size).
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "cli/open_picture.h"
#include "cli/report_messages.h"
#include "cli/scaled_decodes.h"
#include "cli/stopwatch.h"
#include "files/file_writer.h"
#include "files/grouped_digits.h"
#include "picture/metadata_segments.h"
#include "picture/output_shape.h"
#include "ratecontrol/byte_units.h"
#include "ratecontrol/coding_ratio.h"
#include "ratecontrol/encode_plan.h"
#include "ratecontrol/jpeg_metadata.h"
#include "ratecontrol/prediction_aside.h"

namespace tarnwell::cli {

namespace {

// What one input came to, for both reports: the run's (the quality coded
// at, the file's bytes) and the dry run's (the quality planned, empty when
// it is found by coding; no bytes). One record, so that both JSON forms have
// the same members.
struct Outcome {
    std::optional<int64_t> quality;
    std::optional<int64_t> bytes;
    std::optional<int64_t> target;
    std::optional<int64_t> predictedBytes;
    std::optional<int64_t> codings;
    std::optional<int64_t> width, height;  // the sides coded, when --min-quality shrank the picture
    bool dryRun = false;
};

EncodeAsk AskFor(const CliOptions& options, const Picture& picture, const ReducedRead& reduced = {}) {
    EncodeAsk ask;
    ask.ownWidth = reduced.ownWidth;
    ask.ownHeight = reduced.ownHeight;
    switch (options.mode) {
        case EncodeMode::kQuality: ask.by = EncodeBy::kQuality; break;
        case EncodeMode::kSize: ask.by = EncodeBy::kSize; break;
        case EncodeMode::kMaxSize: ask.by = EncodeBy::kMaxSize; break;
    }
    ask.quality = options.quality;
    ask.kbytes = options.kbytes;
    ask.coding = options.coding;
    ask.minQuality = options.minQuality;
    // The input's metadata goes into the file too: by max size the coded picture gets what it leaves.
    ask.metadataBytes = static_cast<int64_t>(SegmentBytes(picture.segments));
    return ask;
}

const char* ModeName(EncodeMode mode) {
    switch (mode) {
        case EncodeMode::kQuality: return "quality";
        case EncodeMode::kSize: return "size";
        case EncodeMode::kMaxSize: return "max-size";
    }
    return "";
}

// File size at every quality as the rate curve predicts it; empty without a
// usable curve. A colour picture keeps no curve: its prediction is measured
// from its sample, which only --max-size's search is worth the time of.
PredictedSizes CurvePrediction(const CliOptions& options, Picture& picture) {
    picture.WaitForWorker();
    if (picture.bytesPerPixel == 3 && options.mode != EncodeMode::kMaxSize) return {};
    // The curve is the default coding's; for another, its sizes follow what that coding does to the sample.
    return ForCoding(picture, PredictFileSizes(picture), options.coding);
}

// -q needs neither sample nor curve unless --predict asks for predictedBytes.
bool NeedsCurve(const CliOptions& options) { return options.mode != EncodeMode::kQuality || options.predict; }

// What the picture is opened with: --max-size's search of a large picture
// goes without the curve, which is measured aside for predictedBytes; with
// --min-quality the prediction decides whether the picture shrinks, and a
// dry run reports the plan the prediction makes, so both wait for it.
Needs PictureNeeds(const CliOptions& options) {
    if (!NeedsCurve(options)) return Needs::kPixels;
    if (options.mode == EncodeMode::kMaxSize && !options.minQuality && !options.dryRun) return Needs::kSizeSearch;
    return Needs::kRateCurve;
}

// An input being coded: the picture, how it was read and its prediction.
struct OpenInput {
    ConsoleDisplay* display = nullptr;  // the job's, which the picture reports to
    std::unique_ptr<Picture> picture;
    ReducedRead reduced;
    PredictedSizes predicted;
};

// --min-quality on a JPEG file: read first at half its sides, which places
// the search's first candidates, each then read at its own scale (standard
// input cannot be read twice).
bool ReadsReducedFirst(const CliOptions& options, const std::string& input) {
    return options.mode == EncodeMode::kMaxSize && options.minQuality && !options.size.Any() &&
           input != kStandardStream;
}

// The plan's coding of `in`. When the picture was read reduced, each
// candidate is made from the file decoded at the scale its side asks for;
// when the largest candidate fits, the file is read again at its own size
// (the report takes what that reading says), whose own size may fit too;
// the candidate stands when it does not.
CodedEncode CodeInput(const JobContext& context, const std::string& input, OpenInput* in, JobReport* report,
                      std::function<void()> searchPlaced = {}) {
    const CliOptions& options = context.options;
    EncodeAsk first = AskFor(options, *in->picture, in->reduced);
    first.searchPlaced = std::move(searchPlaced);
    std::optional<ScaledDecodes> decodes;
    if (in->reduced.ownWidth > 0) {
        decodes.emplace(input, context.standardInput, options, *in->display, report, in->reduced.ownWidth,
                        in->reduced.ownHeight, *in->picture);
        first.shrinkSource = &*decodes;
    }
    CodedEncode coded = CodeEncode(*in->picture, first, in->predicted);
    decodes.reset();
    if (!coded.needsLarger) return coded;
    in->reduced = ReducedRead{};
    in->picture.reset();  // its pixels go before the whole picture's come
    in->picture = OpenPicture(input, context.standardInput, Needs::kRateCurve, options, *in->display, report);
    if (!in->picture) return CodedEncode{};
    in->predicted = CurvePrediction(options, *in->picture);
    EncodeAsk ask = AskFor(options, *in->picture);
    if (coded.status == EncodeStatus::kOk) ask.shrinkAbove = std::max(coded.width, coded.height);
    CodedEncode larger = CodeEncode(*in->picture, ask, in->predicted);
    larger.codings += coded.codings;
    if (coded.status != EncodeStatus::kOk || larger.status != EncodeStatus::kNoneFits) return larger;
    coded.codings = larger.codings;
    coded.needsLarger = false;
    return coded;
}

// Why `output` was not written, as the report says it.
std::string WriteFailure(const std::string& output, const WriteStatus& status) {
    return output + (status.targetExists ? ": already exists (--force replaces it)" : ": cannot write: " + status.reason);
}

// Puts the coded file where it goes: a file, written through the one writer
// (without a name or under a temporary one) and left in the report for the
// batch to flush and put at its name together with others, or standard
// output, through the report's out, which is delivered in input order like
// any report. Without --force nothing is replaced, not even a file that
// appeared at the name after the batch was planned (up to the link or
// rename itself).
bool Deliver(const JobContext& context, const std::string& output, const uint8_t* file, size_t count,
             JobReport* report) {
    if (output == kStandardStream) {
        report->out.assign(file, file + count);
        return true;
    }
    auto writer = std::make_unique<FileWriter>();
    const WriteOptions write{
        .replace = context.options.force, .folder = context.outputFolder, .keep = context.inputs};
    WriteStatus written = writer->Open(output, write);
    if (written.ok) written = writer->Write(file, count);
    if (written.ok) {
        report->pending = std::move(writer);
        return true;
    }
    Fail(report, WriteFailure(output, written));
    return false;
}

// Why nothing could be coded, as the report says it.
std::string CodingFailure(const CliOptions& options, const Picture& picture, const CodedEncode& coded) {
    const std::string name = options.mode == EncodeMode::kMaxSize ? picture.path : InputName(picture.path);
    if (coded.failure.empty()) return name + ": the picture could not be coded";
    return name + ": the picture could not be coded " + coded.failure + "; nothing written";
}

std::string NoneFits(const CliOptions& options, const Picture& picture, int64_t metadata) {
    return picture.path + ": no quality from 0 to 100 fits in " + std::to_string(options.kbytes) + " KBytes (" +
           GroupedDigits(KBytesToBytes(options.kbytes)) + " bytes)" +
           (metadata > 0 ? " with its " + GroupedDigits(metadata) + " bytes of metadata (--strip drops it)"
                         : std::string()) +
           "; nothing written";
}

// Codes the picture as asked, puts the input's metadata behind the JFIF
// header and delivers the file.
bool Encode(const JobContext& context, const std::string& input, OpenInput* in, const std::string& output,
            Outcome* outcome, JobReport* report, std::function<void()> searchPlaced = {}) {
    const CliOptions& options = context.options;
    const EncodeAsk ask = AskFor(options, *in->picture, in->reduced);
    if (ask.by != EncodeBy::kQuality) outcome->target = KBytesToBytes(options.kbytes);
    if (ask.by == EncodeBy::kMaxSize) {
        if (const std::string why = MetadataOverLimit(in->picture->segments, KBytesToBytes(options.kbytes));
            !why.empty()) {
            Fail(report, in->picture->path + ": " + why + "; nothing written");
            return false;
        }
    }
    CodedEncode coded = CodeInput(context, input, in, report, std::move(searchPlaced));
    if (!in->picture) return false;
    Picture& picture = *in->picture;
    if (!PixelsStillHeld(picture, report, "; nothing written")) return false;
    if (ask.by == EncodeBy::kMaxSize) outcome->codings = coded.codings;
    if (coded.status == EncodeStatus::kNoneFits) {
        Fail(report, NoneFits(options, picture, static_cast<int64_t>(SegmentBytes(picture.segments))));
        return false;
    }
    if (coded.status != EncodeStatus::kOk || coded.Size() == 0) {
        Fail(report, CodingFailure(options, picture, coded));
        return false;
    }
    outcome->quality = coded.quality;
    if (coded.width > 0) {
        outcome->width = coded.width;
        outcome->height = coded.height;
        std::vector<std::string> warnings;
        MendForSides(&picture.segments, coded.width, coded.height, &warnings);
        for (const std::string& warning : warnings) Say(report, picture.path + ": " + warning);
    }
    if (picture.segments.empty() && !picture.density.given) {
        outcome->bytes = static_cast<int64_t>(coded.Size());
        return Deliver(context, output, coded.Data(), coded.Size(), report);
    }
    // A copy of the file from the coder's buffer takes the metadata; the search's own file takes it in place.
    std::vector<uint8_t> file = coded.TakeFile();
    InsertSegments(picture.segments, picture.density, &file);
    outcome->bytes = static_cast<int64_t>(file.size());
    return Deliver(context, output, file.data(), file.size(), report);
}

// Codes the picture as asked and notes the size the rate curve predicts at
// the quality coded. A picture sampled aside is searched without a
// prediction, and the curve's, measured meanwhile, is the one noted; the
// sample waits for the search's estimates, which would otherwise share the
// cores with it.
void EncodeWithPrediction(const JobContext& context, const std::string& input, OpenInput* in,
                          const std::string& output, Outcome* outcome, JobReport* report) {
    const CliOptions& options = context.options;
    Picture& picture = *in->picture;
    const bool sampledAside = SamplesAside(PictureNeeds(options), options, picture.infoHeader);
    std::optional<PredictionAside> aside;
    const auto sampleAside = [&] {
        if (!aside) aside.emplace(picture, options.samplePercent, options.coding);
    };
    if (!sampledAside && NeedsCurve(options)) in->predicted = CurvePrediction(options, picture);
    const bool encoded = Encode(context, input, in, output, outcome, report,
                                sampledAside ? std::function<void()>(sampleAside) : std::function<void()>());
    if (sampledAside) {
        sampleAside();  // when the search ended before it placed a probe
        in->predicted = aside->Take();
    }
    if (!encoded) return;
    const std::optional<double> at = PredictedAt(in->predicted, static_cast<int>(outcome->quality.value_or(-1)));
    if (at) outcome->predictedBytes = std::llround(*at);
}

// The chroma sampling coded, as a JSON value: null for a grey picture.
std::string SamplingJson(const CliOptions& options, const Picture& picture) {
    if (picture.bytesPerPixel != 3) return "null";
    return std::string("\"") + SamplingName(options.coding.sampling) + "\"";
}

std::optional<double> TargetRatio(const Outcome& outcome) {
    if (!outcome.bytes || !outcome.target || *outcome.target <= 0) return std::nullopt;
    return static_cast<double>(*outcome.bytes) / static_cast<double>(*outcome.target);
}

// The side of a square input, as its file has it (a reduced decode's own).
std::optional<int64_t> InputSide(const OpenInput& in) {
    if (in.reduced.ownWidth == 0) return SideOf(*in.picture);
    if (in.reduced.ownWidth != in.reduced.ownHeight) return std::nullopt;
    return int64_t{in.reduced.ownWidth};
}

// The run's members and the dry run's alike; the dry run adds "dryRun": true.
std::string OutcomeJson(const CliOptions& options, const std::string& input, const OpenInput& in,
                        const std::string& output, const Outcome& outcome) {
    const std::optional<double> ratio = TargetRatio(outcome);
    const Picture& picture = *in.picture;
    JsonObject json;
    json.Text("path", input)
        .Text("output", output)
        .Integer("side", InputSide(in))
        .Integer("width", outcome.width.value_or(picture.infoHeader.biWidth))
        .Integer("height", outcome.height.value_or(picture.infoHeader.biHeight))
        .Boolean("scaled", picture.scaled || outcome.width.has_value())
        .Integer("bitCount", int64_t{picture.infoHeader.biBitCount})
        .Text("mode", ModeName(options.mode))
        .Integer("quality", outcome.quality)
        .Integer("bytes", outcome.bytes)
        .Integer("target", outcome.target)
        .Number("ratio", ratio ? *ratio : std::nan(""))
        .Integer("predictedBytes", outcome.predictedBytes)
        .Integer("codings", outcome.codings)
        .Text("coding", CodingName(options.coding))
        .Raw("sampling", SamplingJson(options, picture));
    if (outcome.dryRun) json.Boolean("dryRun", true);
    return json.Finish();
}

std::string OutcomeText(const std::string& output, const Outcome& outcome) {
    const std::string where = output == kStandardStream ? "standard output" : output;
    std::string text = std::to_string(outcome.bytes.value_or(0)) + " bytes written to " + where + " (quality " +
                       std::to_string(outcome.quality.value_or(0));
    if (outcome.target) text += ", target " + std::to_string(*outcome.target) + " bytes";
    if (outcome.width) {
        text += "; shrunk to " + std::to_string(*outcome.width) + " x " + std::to_string(*outcome.height) +
                " for --min-quality";
    }
    return text + ")\n";
}

// -s promises the rate curve's prediction, not the size: say when the file
// is more than 10 % away from it, unless --max-size could do no better (a
// file too small at quality 100, too big at quality 0).
void WarnWhenFarFromTarget(const std::string& name, const Outcome& outcome, JobReport* report) {
    const std::optional<double> ratio = TargetRatio(outcome);
    if (!ratio || std::fabs(*ratio - 1.0) <= 0.1) return;
    if ((outcome.quality == 100 && *ratio < 1.0) || (outcome.quality == 0 && *ratio > 1.0)) return;
    Say(report, name + ": " + GroupedDigits(*outcome.bytes) + " bytes for a " + GroupedDigits(*outcome.target) +
                    "-byte target (quality " + std::to_string(outcome.quality.value_or(0)) +
                    "); --max-size finds the highest quality that fits");
}

std::string MeasuredText(const Picture& picture, const Outcome& outcome, int64_t start) {
    std::string text = picture.path + ": ";
    // -q without --predict needs no rate curve and samples nothing.
    if (picture.sampleCount > 0) text += std::to_string(picture.sampleCount) + " rectangles sampled; ";
    if (outcome.predictedBytes) {
        text += GroupedDigits(*outcome.predictedBytes) + " bytes predicted at quality " +
                std::to_string(outcome.quality.value_or(0)) + "; ";
    }
    if (outcome.codings) text += std::to_string(*outcome.codings) + " codings; ";
    return text + SecondsSince(start);
}

// --dry-run: the quality the run would code at, as far as it is known
// without writing (none when not), and the size the rate curve predicts for
// it, as the plan gives them: -q its quality, -s the one the run takes (for
// a picture without a curve that is found by coding in memory), --max-size
// the highest quality whose predicted size fits, where the run's search
// begins.
Outcome PlannedOutcome(const JobContext& context, const std::string& input, OpenInput* in, JobReport* report) {
    const CliOptions& options = context.options;
    Outcome outcome;
    outcome.dryRun = true;
    if (options.mode != EncodeMode::kQuality) outcome.target = KBytesToBytes(options.kbytes);
    if (options.minQuality) {
        // Whether and how far the picture shrinks is known only by coding it, in memory.
        const CodedEncode coded = CodeInput(context, input, in, report);
        if (!in->picture) return outcome;
        if (coded.status == EncodeStatus::kOk) outcome.quality = coded.quality;
        if (coded.width > 0) {
            outcome.width = coded.width;
            outcome.height = coded.height;
        }
        return outcome;
    }
    const EncodePlan plan = PlanEncode(*in->picture, AskFor(options, *in->picture), in->predicted, true);
    if (plan.quality && *plan.quality >= 0) outcome.quality = *plan.quality;
    if (outcome.quality && plan.predictedBytes) outcome.predictedBytes = std::llround(*plan.predictedBytes);
    return outcome;
}

std::string PlanText(const std::string& output, const Outcome& outcome) {
    const std::string where = output == kStandardStream ? "standard output" : output;
    std::string text = "would write " + where + " (";
    text += outcome.quality ? "quality " + std::to_string(*outcome.quality) : "quality found by coding";
    if (outcome.predictedBytes) text += ", " + std::to_string(*outcome.predictedBytes) + " bytes predicted";
    if (outcome.target) text += ", target " + std::to_string(*outcome.target) + " bytes";
    if (outcome.width) text += ", shrunk to " + std::to_string(*outcome.width) + " x " + std::to_string(*outcome.height);
    return text + ")\n";
}

}  // namespace

JobReport EncodeJob(const JobContext& context, const std::string& input, const std::string& output,
                    const std::string& refusal) {
    const CliOptions& options = context.options;
    const int64_t start = NowNanoseconds();
    JobReport report;
    ConsoleDisplay display;
    OpenInput in;
    in.display = &display;
    in.reduced.ask = ReadsReducedFirst(options, input);
    if (!refusal.empty()) {
        Fail(&report, refusal);
    } else {
        in.picture = OpenPicture(input, context.standardInput, PictureNeeds(options), options, display, &report, nullptr,
                                 &in.reduced);
    }
    if (in.picture && in.picture->bytesPerPixel != 1 && in.picture->bytesPerPixel != 3) {
        Fail(&report, in.picture->path + ": a " + std::to_string(in.picture->infoHeader.biBitCount) +
                          "-bit picture; only 8-bit and 24-bit pictures can be coded");
    }
    // With -o - the JPEG file is all that goes to stdout: the report goes to stderr.
    const bool toStdout = output == kStandardStream;
    std::string& reportStream = toStdout ? report.err : report.out;
    if (options.dryRun && report.ok) {
        if (NeedsCurve(options)) in.predicted = CurvePrediction(options, *in.picture);
        const Outcome planned = PlannedOutcome(context, input, &in, &report);
        if (!report.ok) return report;
        if (options.json) {
            reportStream += OutcomeJson(options, input, in, output, planned) + "\n";
        } else if (options.verbosity != Verbosity::kQuiet) {
            reportStream += PlanText(output, planned);
        }
        return report;
    }
    Outcome outcome;
    if (report.ok) {
        EncodeWithPrediction(context, input, &in, output, &outcome, &report);
    }
    if (!report.ok) {
        if (options.json) reportStream += ErrorJson(input, report) + "\n";
        return report;
    }
    if (options.json) {
        reportStream += OutcomeJson(options, input, in, output, outcome) + "\n";
    } else if (options.verbosity != Verbosity::kQuiet) {
        reportStream += OutcomeText(output, outcome);
    }
    if (options.verbosity != Verbosity::kQuiet && options.mode == EncodeMode::kSize) {
        WarnWhenFarFromTarget(in.picture->path, outcome, &report);
    }
    if (options.verbosity == Verbosity::kVerbose) Say(&report, MeasuredText(*in.picture, outcome, start));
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
