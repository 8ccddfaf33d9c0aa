// tarnwell info: the Image Information report of each input.
#include "cli/commands.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "cli/open_picture.h"
#include "cli/report_messages.h"
#include "cli/stopwatch.h"
#include "picture/image_information.h"

namespace tarnwell::cli {

// Asks OpenPicture for the pixels only, so no rate samples are taken, and leaves the result in the
// report instead of printing it. The facts about the input come back through `source`, and
// DescribeInput joins them with the size and depth of the decoded picture.
JobReport InfoJob(const JobContext& context, const std::string& input) {
    const CliOptions& options = context.options;
    const int64_t start = NowNanoseconds();
    JobReport report;
    ConsoleDisplay display;
    SourceFacts source;
    std::unique_ptr<Picture> picture =
        OpenPicture(input, context.standardInput, Needs::kPixels, options, display, &report, &source);
    // OpenPicture has already put the reason in the report; with --json a failed input still gets
    // an object of its own.
    if (!picture) {
        if (options.json) report.out = ErrorJson(input, report) + "\n";
        return report;
    }
    const InputInformation info = DescribeInput(source, picture->infoHeader.biWidth, picture->infoHeader.biHeight,
                                                picture->bytesPerPixel);
    // JSON is tested first, so --quiet leaves it in place and drops only the readable text.
    if (options.json) {
        // SideOf is empty unless width and height are equal, so a 640 x 480 picture has a null
        // side.
        report.out = JsonObject()
                         .Text("path", input)
                         .Integer("side", SideOf(*picture))
                         .Integer("width", info.width)
                         .Integer("height", info.height)
                         .Integer("bitCount", int64_t{info.bitCount})
                         .Integer("size", info.size)
                         .Integer("codedBitCount", int64_t{info.codedBitCount})
                         .Integer("pixelBytes", info.pixelBytes)
                         .Finish() +
                     "\n";
    } else if (options.verbosity != Verbosity::kQuiet) {
        report.out = InputInformationText(picture->path, info) + "\n";
    }
    if (options.verbosity == Verbosity::kVerbose) Say(&report, picture->path + ": " + SecondsSince(start));
    return report;
}

}  // namespace tarnwell::cli
