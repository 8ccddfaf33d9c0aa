/*
 * Opens one input as a picture, or records in the job's report why it cannot, and supplies the
 * small text and time helpers for such reports. OpenPicture sends a named file through
 * OpenProblem, the format check and the Picture constructor, and standard input through
 * OpenStreamedPicture; both ways meet in one last test for pixels. The check's texts arrive in
 * display.messages, which is read and cleared, and RefusalReason rewords them before Fail stores
 * them.
 */
#include "cli/picture_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/json_text.h"
#include "picture/bitmap_file.h"
#include "picture/bitmap_layout.h"
#include "picture/bitmap_stream.h"
#include "picture/file_bytes.h"

namespace tarnwell::cli {

namespace {

// Why `path` cannot be read as a file, with the system's reason; empty when
// it can.
std::string OpenProblem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "cannot open: " + std::generic_category().message(errno);
    if ((info.st_mode & S_IFMT) == S_IFDIR) return "cannot open: it is a folder";
    // The type is tested before fopen because opening a FIFO for reading would wait for a writer.
    if ((info.st_mode & S_IFMT) != S_IFREG) return "cannot open: not a regular file";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "cannot open: " + std::generic_category().message(errno);
    std::fclose(f);
    return "";
}

// The tool's words for what the open-time check told the window's user.
std::string RefusalReason(const std::string& shown, const std::string& name) {
    // The texts are recognised by building each message again, so `name` must be exactly the name
    // the shown message was made with.
    if (shown == UnableToOpenMessage(name)) return "cannot open";
    if (shown == NotBitmapMessage(name)) return "not a BMP file (it does not begin with \"BM\")";
    if (shown == NotSquareMessage(name)) return "the picture must be square, its side a multiple of 8";
    if (shown == CompressedMessage(name)) return "compressed; only uncompressed bitmaps can be read";
    // The other texts name the file and then say what is wrong with it.
    const std::string named = "The file " + name + " ";
    // A text of another form is passed on whole. Otherwise the prefix goes, and a leading "is "
    // with it: "The file a.bmp is too short" would become "too short".
    if (shown.compare(0, named.size(), named) != 0) return shown;
    std::string reason = shown.substr(named.size());
    if (reason.compare(0, 3, "is ") == 0) reason.erase(0, 3);
    return reason;
}

// Why a picture that passed the check has no pixels.
std::string LoadProblem(const Picture& picture) {
    const int bits = picture.infoHeader.biBitCount;
    if (picture.infoHeader.biWidth == 0) return "the picture has no pixels (0 x 0)";
    if (bits != 8 && bits != 16 && bits != 24) {
        return "a " + std::to_string(bits) + "-bit picture; only 8, 16 and 24-bit pictures can be read";
    }
    // Lack of memory is concluded by elimination, so this line must stay behind the tests of width
    // and bit count.
    return "the picture could not be loaded (not enough memory)";
}

}  // namespace

std::string InputName(const std::string& input) { return input == kStandardStream ? "standard input" : input; }

void Say(JobReport* report, const std::string& text) { report->err += "tarnwell: " + text + "\n"; }

// Each call adds a line to err, but only the first text is kept as the error: `ok` is still true
// then, and must be cleared after the test.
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
        // A space goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5, giving "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return value < 0 ? "-" + text : text;
}

// A steady clock is not moved by changes of the system time; its values mean something only as
// differences, as SecondsSince uses them.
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

// Widened before multiplying, since 65500 x 65500 is 4290250000 and does not fit in 32 signed
// bits.
int64_t PixelCount(const Picture& picture) {
    return int64_t{picture.infoHeader.biWidth} * int64_t{picture.infoHeader.biHeight};
}

namespace {

// Standard input, read headers first: refused as soon as its headers show it
// is no picture this program reads, and never held beyond its pixel array.
std::unique_ptr<Picture> OpenStreamedPicture(std::FILE* in, Needs needs, int samplePercent, ConsoleDisplay& display,
                                             JobReport* report) {
    const std::string name = InputName(kStandardStream);
    StreamedBitmap streamed = ReadBitmapStream(in);
    // A read error is told first, so that a failed read is not reported as empty input or as a
    // faulty picture.
    if (streamed.readError != 0) {
        Fail(report, name + ": cannot read" + SystemReason(streamed.readError));
        return nullptr;
    }
    if (streamed.checked.fileSize == 0) {
        Fail(report, name + ": nothing to read (standard input is empty)");
        return nullptr;
    }
    if (streamed.checked.fault != BitmapFault::kNone) {
        Fail(report, name + ": " + RefusalReason(FaultMessage(name, streamed.checked), name));
        return nullptr;
    }
    auto picture = needs == Needs::kPixels
                       ? std::make_unique<Picture>(std::move(streamed), name.c_str(), display)
                       : std::make_unique<Picture>(std::move(streamed), name.c_str(), samplePercent, display);
    // Cleared because OpenPicture takes whatever the display holds as the answer of its next
    // check.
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
        // Asked before the format check, whose own "cannot open" carries no reason from the
        // system.
        const std::string problem = OpenProblem(input);
        if (!problem.empty()) {
            Fail(report, name + ": " + problem);
            return nullptr;
        }
        const bool accepted = IsAcceptableBitmapFile(input.c_str(), display);
        const std::string shown = display.messages;
        display.messages.clear();
        if (!accepted) {
            // Only the first line is reworded; without a line end, find gives npos and substr
            // keeps the whole text.
            std::string first = shown.substr(0, shown.find('\n'));
            Fail(report, name + ": " + RefusalReason(first, name));
            return nullptr;
        }
        picture = needs == Needs::kPixels ? std::make_unique<Picture>(input.c_str(), display)
                                          : std::make_unique<Picture>(input.c_str(), samplePercent, display);
        display.messages.clear();
    }
    // A constructor returns no result, so a failed load shows only here, for files and standard
    // input alike.
    if (!picture->HasPixels()) {
        // The file's layout names what it lacks; a picture the tool cannot
        // use (its bit count, no pixels, no memory) is told in the tool's words.
        const BitmapFault fault = picture->fileLayout.fault;
        // These three faults, and a picture without pixels whose layout shows no fault, go to
        // LoadProblem; any other fault is worded from the layout.
        const bool layoutFault = fault != BitmapFault::kNone && fault != BitmapFault::kBitCount &&
                                 fault != BitmapFault::kNoPixels && fault != BitmapFault::kOutOfMemory;
        Fail(report, name + ": " +
                         (layoutFault ? RefusalReason(FaultMessage(name, picture->fileLayout), name)
                                      : LoadProblem(*picture)));
        return nullptr;
    }
    return picture;
}

}  // namespace tarnwell::cli
