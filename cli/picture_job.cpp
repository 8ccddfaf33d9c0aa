#include "cli/picture_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <cstdio>
#include <system_error>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "picture/file_bytes.h"
#include "picture/image_reader.h"

namespace tarnwell::cli {

namespace {

// Why `path` cannot be read as a file, with the system's reason; empty when
// it can.
std::string OpenProblem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "cannot open: " + std::generic_category().message(errno);
    if ((info.st_mode & S_IFMT) == S_IFDIR) return "cannot open: it is a folder";
    if ((info.st_mode & S_IFMT) != S_IFREG) return "cannot open: not a regular file";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "cannot open: " + std::generic_category().message(errno);
    std::fclose(f);
    return "";
}

// The whole file at `path` in `bytes`; false, with the reason, when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem) {
    FilePtr f = OpenForReading(path.c_str());
    const int64_t size = f ? FileSize(f.get()) : -1;
    if (size < 0) {
        *problem = "cannot open";
        return false;
    }
    if (static_cast<uint64_t>(size) > SIZE_MAX / 2) {
        *problem = "too large for this program's memory (" + std::to_string(size) + " bytes)";
        return false;
    }
    try {
        bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        *problem = "not enough memory to read its " + std::to_string(size) + " bytes";
        return false;
    }
    if (ReadAt(f.get(), 0, bytes->data(), bytes->size()) != bytes->size()) {
        *problem = "cannot read: it changed while it was read";
        return false;
    }
    return true;
}

}  // namespace

std::string InputName(const std::string& input) { return input == kStandardStream ? "standard input" : input; }

void Say(JobReport* report, const std::string& text) { report->err += "tarnwell: " + text + "\n"; }

void Fail(JobReport* report, const std::string& text) {
    Say(report, text);
    if (report->ok) report->error = text;
    report->ok = false;
}

std::string SystemReason(int error) {
    return error == 0 ? "" : " (" + std::generic_category().message(error) + ")";
}

std::string GroupedNumber(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return value < 0 ? "-" + text : text;
}

int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string SecondsSince(int64_t startNanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(NowNanoseconds() - startNanoseconds) / 1e9);
    return text;
}

std::string ErrorJson(const std::string& input, const JobReport& report) {
    return JsonObject().Text("path", input).Text("error", report.error).Finish();
}

std::optional<int64_t> SideOf(const Picture& picture) {
    if (picture.infoHeader.biWidth != picture.infoHeader.biHeight) return std::nullopt;
    return int64_t{picture.infoHeader.biWidth};
}

int64_t PixelCount(const Picture& picture) {
    return int64_t{picture.infoHeader.biWidth} * int64_t{picture.infoHeader.biHeight};
}

ReadRequest ReadRequestFor(const CliOptions& options) {
    ReadRequest request;
    request.maxPixels = options.maxPixels;
    request.grayscale = options.grayscale;
    request.paletteIndex = options.paletteIndex;
    for (size_t k = 0; k < 3; ++k) request.background[k] = options.background[k];
    request.keepMetadata = !options.strip;
    return request;
}

std::unique_ptr<Picture> OpenPicture(const std::string& input, const std::vector<uint8_t>& standardInput, Needs needs,
                                     const CliOptions& options, ConsoleDisplay& display, JobReport* report) {
    const std::string name = InputName(input);
    const bool fromPipe = input == kStandardStream;
    if (fromPipe && standardInput.empty()) {
        Fail(report, name + ": nothing to read (standard input is empty)");
        return nullptr;
    }
    if (!fromPipe) {
        const std::string problem = OpenProblem(input);
        if (!problem.empty()) {
            Fail(report, name + ": " + problem);
            return nullptr;
        }
    }
    std::vector<uint8_t> fileBytes;
    std::string problem;
    if (!fromPipe && !ReadWholeFile(input, &fileBytes, &problem)) {
        Fail(report, name + ": " + problem);
        return nullptr;
    }
    const std::vector<uint8_t>& bytes = fromPipe ? standardInput : fileBytes;
    DecodedImage image;
    const ReadResult read = ReadImage(bytes.data(), bytes.size(), ReadRequestFor(options), &image);
    if (!read.ok) {
        Fail(report, name + ": " + read.reason);
        return nullptr;
    }
    fileBytes = std::vector<uint8_t>();  // the file's bytes are not needed once decoded
    if (options.strip) image.segments.clear();
    auto picture = std::make_unique<Picture>(std::move(image), name.c_str(),
                                             needs == Needs::kPixels ? 0 : options.samplePercent, display);
    display.messages.clear();
    if (!picture->HasPixels()) {
        Fail(report, name + ": the picture could not be loaded (not enough memory)");
        return nullptr;
    }
    return picture;
}

}  // namespace tarnwell::cli
