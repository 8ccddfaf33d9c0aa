#include "cli/picture_job.h"

#include "cli/console_display.h"
#include "cli/json_text.h"
#include "picture/bitmap_file.h"

namespace tarnwell::cli {

void Fail(JobReport* report, const std::string& text) {
    report->err += text + "\n";
    report->ok = false;
}

std::string ErrorJson(const std::string& input, const JobReport& report) {
    std::string error = report.err;
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return JsonObject().Text("path", input).Text("error", error).Finish();
}

int64_t PixelCount(const Picture& picture) {
    return int64_t{picture.infoHeader.biWidth} * int64_t{picture.infoHeader.biHeight};
}

std::unique_ptr<Picture> OpenPicture(const std::string& path, Needs needs, int samplePercent, ConsoleDisplay& display,
                                     JobReport* report) {
    const bool accepted = IsAcceptableBitmapFile(path.c_str(), display);
    report->err += display.messages;
    display.messages.clear();
    if (!accepted) {
        report->ok = false;
        if (path.empty()) Fail(report, "an empty file name");
        return nullptr;
    }
    auto picture = needs == Needs::kPixels ? std::make_unique<Picture>(path.c_str(), display)
                                           : std::make_unique<Picture>(path.c_str(), samplePercent, display);
    report->err += display.messages;
    display.messages.clear();
    if (!picture->HasPixels()) {
        const std::string reason = FaultMessage(path, picture->fileLayout);
        Fail(report, reason.empty() ? "The file " + path + " could not be loaded" : reason);
        return nullptr;
    }
    return picture;
}

}  // namespace tarnwell::cli
