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
#include "ratecontrol/size_search.h"

namespace tarnwell::cli {

namespace {

// Entropy-coded bytes the curve predicts for the whole picture plus the
// file's fixed segments; not a number for an empty sample.
double PredictedBytes(double bitsPerPixel, int64_t pixels, uint16_t bitCount) {
    // Bits become bytes and are rounded before the fixed part is added: 2 bits per pixel on
    // 100x100 pixels give 2500 bytes plus the overhead. A value that is not a number passes
    // through both steps unchanged.
    return std::round(bitsPerPixel * static_cast<double>(pixels) / 8.0) + FileOverheadBytes(bitCount);
}

// Reads the curve arrays unchecked, so it may run only after CurveJob has found both present.
std::string CurveText(const Picture& picture) {
    std::string text = picture.path + ": " + std::to_string(picture.infoHeader.biWidth) + "x" +
                       std::to_string(picture.infoHeader.biHeight) + ", " + std::to_string(picture.sampleCount) +
                       " rectangles sampled\n";
    for (int i = 0; i < picture.curveLength; ++i) {
        const double bpp = picture.curveBitsPerPixel[static_cast<size_t>(i)];
        const double bytes = PredictedBytes(bpp, PixelCount(picture.infoHeader), picture.infoHeader.biBitCount);
        // A line with numbers inside their field widths takes 66 characters; snprintf cuts a
        // longer one to fit rather than overrun the buffer.
        char line[128];
        std::snprintf(line, sizeof line, "quality %3d  %9.6f bits per pixel  %10.0f bytes predicted\n",
                      static_cast<int>(picture.curveQuality[static_cast<size_t>(i)]), bpp, bytes);
        text += line;
    }
    return text;
}

// Needs the curve arrays just as CurveText does, but names the picture by the input as given, not
// by picture.path.
std::string CurveJson(const Picture& picture, const std::string& input) {
    std::string points = "[";
    for (int i = 0; i < picture.curveLength; ++i) {
        const double bpp = picture.curveBitsPerPixel[static_cast<size_t>(i)];
        const double bytes = PredictedBytes(bpp, PixelCount(picture.infoHeader), picture.infoHeader.biBitCount);
        // The comma goes before each point but the first, so the list has no trailing one; a curve
        // of length 0 leaves "[" and, with the bracket added at the end, gives an empty array.
        if (i > 0) points += ", ";
        points += JsonObject()
                      .Integer("quality", static_cast<int64_t>(picture.curveQuality[static_cast<size_t>(i)]))
                      .Number("bitsPerPixel", bpp)
                      .Number("predictedBytes", bytes)
                      .Finish();
    }
    return JsonObject()
               .Text("path", input)
               .Integer("side", SideOf(picture))
               .Integer("width", int64_t{picture.infoHeader.biWidth})
               .Integer("height", int64_t{picture.infoHeader.biHeight})
               .Integer("bitCount", int64_t{picture.infoHeader.biBitCount})
               .Integer("sampleCount", int64_t{picture.sampleCount})
               .Raw("points", points + "]")
               .Finish();
}

}  // namespace

JobReport CurveJob(const JobContext& context, const std::string& input) {
    const CliOptions& options = context.options;
    const int64_t start = NowNanoseconds();
    JobReport report;
    // Declared ahead of picture, so that it is destroyed after the picture opened with it.
    ConsoleDisplay display;
    std::unique_ptr<Picture> picture =
        OpenPicture(input, context.standardInput, Needs::kRateCurve, options, display, &report);
    if (picture) {
        // The worker measures the curve, so the arrays and sampleCount may be read only after this
        // wait.
        picture->WaitForWorker();
        if (!picture->curveBitsPerPixel || !picture->curveQuality) {
            Fail(&report, picture->path + ": a " + std::to_string(picture->infoHeader.biBitCount) +
                              "-bit picture; only 8-bit pictures have a rate curve");
        }
    }
    // Both a failed opening and a missing curve end here. The code below dereferences picture, so
    // it relies on a null picture coming with a failed report.
    if (!report.ok) {
        if (options.json) report.out = ErrorJson(input, report) + "\n";
        return report;
    }
    // JSON is written even when quiet is set; quiet drops only the plain text.
    if (options.json) {
        report.out = CurveJson(*picture, input) + "\n";
    } else if (options.verbosity != Verbosity::kQuiet) {
        report.out = CurveText(*picture);
    }
    // Added with either form of output. The time counts from before the opening, so it includes
    // reading the picture and waiting for its worker.
    if (options.verbosity == Verbosity::kVerbose) {
        Say(&report, picture->path + ": " + std::to_string(picture->sampleCount) + " rectangles sampled; " +
                         SecondsSince(start));
    }
    return report;
}

}  // namespace tarnwell::cli
