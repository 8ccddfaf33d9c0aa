// tarnwell curve: the ten points of each 8-bit input's rate curve, with the
// file size each predicts.
#include <cmath>
#include <cstdio>

#include "cli/commands.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "cli/open_picture.h"
#include "cli/report_messages.h"
#include "cli/stopwatch.h"
#include "ratecontrol/encode_plan.h"

namespace tarnwell::cli {

namespace {

// A curve is a mean over the sampled rectangles: with none sampled (a
// picture with no whole 16x16 rectangle, or too small a percentage) it has
// no value.
bool CurveDefined(const Picture& picture) { return picture.sampleCount > 0; }

// Used by the text report only; the JSON report says the same with a null for the points.
constexpr const char* kCurveUndefined = "no whole 16x16 rectangle was sampled; the curve is undefined";

// The size and sample count come first even for an undefined curve, so a reader sees the 0
// rectangles that explain the message after them.
std::string CurveText(const Picture& picture) {
    std::string text = picture.path + ": " + std::to_string(picture.infoHeader.biWidth) + "x" +
                       std::to_string(picture.infoHeader.biHeight) + ", " + std::to_string(picture.sampleCount) +
                       " rectangles sampled\n";
    if (!CurveDefined(picture)) return text + picture.path + ": " + kCurveUndefined + "\n";
    for (int i = 0; i < picture.curveLength; ++i) {
        const double bpp = picture.curveBitsPerPixel[static_cast<size_t>(i)];
        const double bytes = PredictedBytesAtPoint(picture, bpp);
        // At the minimum field widths a line takes 66 characters. The widths are not maximums, so
        // longer numbers push the line out, and past 127 characters snprintf would cut it and lose
        // its newline.
        char line[128];
        std::snprintf(line, sizeof line, "quality %3d  %9.6f bits per pixel  %10.0f bytes predicted\n",
                      static_cast<int>(picture.curveQuality[static_cast<size_t>(i)]), bpp, bytes);
        text += line;
    }
    return text;
}

// The points, or null for an undefined curve.
std::string PointsJson(const Picture& picture) {
    // The bare word is valid JSON because CurveJson inserts this result with Raw, unquoted.
    if (!CurveDefined(picture)) return "null";
    std::string points = "[";
    for (int i = 0; i < picture.curveLength; ++i) {
        const double bpp = picture.curveBitsPerPixel[static_cast<size_t>(i)];
        const double bytes = PredictedBytesAtPoint(picture, bpp);
        if (i > 0) points += ", ";
        points += JsonObject()
                      .Integer("quality", static_cast<int64_t>(picture.curveQuality[static_cast<size_t>(i)]))
                      .Number("bitsPerPixel", bpp)
                      .Number("predictedBytes", bytes)
                      .Finish();
    }
    return points + "]";
}

// The path is the input as it was named on the call, while the text report and the messages use
// the picture's own path.
std::string CurveJson(const Picture& picture, const std::string& input) {
    return JsonObject()
               .Text("path", input)
               .Integer("side", SideOf(picture))
               .Integer("width", int64_t{picture.infoHeader.biWidth})
               .Integer("height", int64_t{picture.infoHeader.biHeight})
               .Integer("bitCount", int64_t{picture.infoHeader.biBitCount})
               .Integer("sampleCount", int64_t{picture.sampleCount})
               .Raw("points", PointsJson(picture))
               .Finish();
}

}  // namespace

// An undefined curve is a success here, with a message or null points; a picture that has no curve
// arrays is a failure.
JobReport CurveJob(const JobContext& context, const std::string& input) {
    const CliOptions& options = context.options;
    const int64_t start = NowNanoseconds();
    JobReport report;
    ConsoleDisplay display;
    std::unique_ptr<Picture> picture =
        OpenPicture(input, context.standardInput, Needs::kRateCurve, options, display, &report);
    if (picture) {
        // The sample count and the curve are read only after this wait, since the worker may still
        // be filling them.
        picture->WaitForWorker();
        // When the pixels are no longer held, the second test is skipped, so the message about bit
        // depth is not added for a picture that failed for another reason.
        if (PixelsStillHeld(*picture, &report) && (!picture->curveBitsPerPixel || !picture->curveQuality)) {
            Fail(&report, picture->path + ": a " + std::to_string(picture->infoHeader.biBitCount) +
                              "-bit picture; only 8-bit pictures have a rate curve");
        }
    }
    // The picture is used unchecked below this block, so a null from OpenPicture has to come with
    // report.ok false.
    if (!report.ok) {
        if (options.json) report.out = ErrorJson(input, report) + "\n";
        return report;
    }
    // JSON is tested before verbosity, so --quiet does not silence it.
    if (options.json) {
        report.out = CurveJson(*picture, input) + "\n";
    } else if (options.verbosity != Verbosity::kQuiet) {
        report.out = CurveText(*picture);
    }
    // Goes through Say instead of report.out, which keeps the JSON output parseable when both
    // options are given.
    if (options.verbosity == Verbosity::kVerbose) {
        Say(&report, picture->path + ": " + std::to_string(picture->sampleCount) + " rectangles sampled; " +
                         SecondsSince(start));
    }
    return report;
}

}  // namespace tarnwell::cli
