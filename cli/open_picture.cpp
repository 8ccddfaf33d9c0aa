#include "cli/open_picture.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/report_messages.h"
#include "files/file_bytes.h"
#include "picture/bitmap_file.h"
#include "picture/bitmap_layout.h"
#include "picture/bitmap_stream.h"

namespace tarnwell::cli {

namespace {

// Why `path` cannot be read as a file, with the system's reason; empty when
// it can.
std::string OpenProblem(const std::string& path) {
    int problem = 0;
    if (OpenForReading(path.c_str(), &problem)) return "";
    if (problem == EISDIR) return "cannot open: it is a folder";
    if (problem == ENODEV) return "cannot open: not a regular file";
    return "cannot open: " + std::generic_category().message(problem);
}

}  // namespace

std::string FaultReason(const BitmapLayout& layout, const BITMAPINFOHEADER& info) {
    switch (layout.fault) {
        case BitmapFault::kNone:
            break;
        case BitmapFault::kUnableToOpen: return "cannot open";
        case BitmapFault::kNotBitmap: return "not a BMP file (it does not begin with \"BM\")";
        case BitmapFault::kNotSquare: return "the picture must be square, its side a multiple of 8";
        case BitmapFault::kCompressed: return "compressed; only uncompressed bitmaps can be read";
        case BitmapFault::kHeadersCut:
        case BitmapFault::kHeaderTooLong:
        case BitmapFault::kIncomplete:
        case BitmapFault::kTooLarge:
            return FaultDetail(layout);
        case BitmapFault::kBitCount:
            // The check finds it too (a bit count whose pixel array no file holds), with no header loaded.
            if (layout.bitCount != 0) return FaultDetail(layout);
            break;
        case BitmapFault::kNoPixels:
        case BitmapFault::kOutOfMemory:
            break;
    }
    // A picture the tool cannot use, told by what its header says.
    if (info.biWidth == 0) return "the picture has no pixels (0 x 0)";
    if (info.biBitCount != 8 && info.biBitCount != 16 && info.biBitCount != 24) {
        return "a " + std::to_string(info.biBitCount) + "-bit picture; only 8, 16 and 24-bit pictures can be read";
    }
    return "the picture could not be loaded (not enough memory)";
}

namespace {

// Standard input, read headers first: refused as soon as its headers show it
// is no picture this program reads, and never held beyond its pixel array.
std::unique_ptr<Picture> OpenStreamedPicture(std::FILE* in, Needs needs, int samplePercent, ConsoleDisplay& display,
                                             JobReport* report) {
    const std::string name = InputName(kStandardStream);
    StreamedBitmap streamed = ReadBitmapStream(in);
    if (streamed.readError != 0) {
        Fail(report, name + ": cannot read" + SystemReason(streamed.readError));
        return nullptr;
    }
    if (streamed.checked.fileSize == 0) {
        Fail(report, name + ": nothing to read (standard input is empty)");
        return nullptr;
    }
    if (streamed.checked.fault != BitmapFault::kNone) {
        Fail(report, name + ": " + FaultReason(streamed.checked, streamed.infoHeader));
        return nullptr;
    }
    auto picture = needs == Needs::kPixels
                       ? std::make_unique<Picture>(std::move(streamed), name.c_str(), display)
                       : std::make_unique<Picture>(std::move(streamed), name.c_str(), samplePercent, display);
    display.messages.clear();
    return picture;
}

}  // namespace

std::unique_ptr<Picture> OpenPicture(const std::string& input, std::FILE* standardInput, Needs needs,
                                     int samplePercent, ConsoleDisplay& display, JobReport* report) {
    const std::string name = InputName(input);
    std::unique_ptr<Picture> picture;
    if (input == kStandardStream) {
        picture = OpenStreamedPicture(standardInput, needs, samplePercent, display, report);
        if (!picture) return nullptr;
    } else {
        const std::string problem = OpenProblem(input);
        if (!problem.empty()) {
            Fail(report, name + ": " + problem);
            return nullptr;
        }
        const BitmapLayout checked = CheckBitmapStream(OpenForReading(input.c_str()));
        if (checked.fault != BitmapFault::kNone) {
            Fail(report, name + ": " + FaultReason(checked, BITMAPINFOHEADER{}));
            return nullptr;
        }
        picture = needs == Needs::kPixels ? std::make_unique<Picture>(input.c_str(), display)
                                          : std::make_unique<Picture>(input.c_str(), samplePercent, display);
        display.messages.clear();
    }
    if (!picture->HasPixels()) {
        Fail(report, name + ": " + FaultReason(picture->fileLayout, picture->infoHeader));
        return nullptr;
    }
    return picture;
}

}  // namespace tarnwell::cli
