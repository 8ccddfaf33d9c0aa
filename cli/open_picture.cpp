#include "cli/open_picture.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <system_error>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/report_messages.h"
#include "files/byte_input.h"
#include "files/file_bytes.h"
#include "picture/image_reader.h"
#include "picture/output_shape.h"
#include "ratecontrol/prediction_aside.h"

namespace tarnwell::cli {

namespace {

// Why a file could not be opened, from the system's reason for it.
std::string OpenProblem(int problem) {
    if (problem == EISDIR) return "cannot open: it is a folder";
    if (problem == ENODEV) return "cannot open: not a regular file";
    return "cannot open: " + std::generic_category().message(problem);
}

// The whole file at `path` in `bytes` (`size` of them); false, with the
// reason, when it cannot be read. The file is opened once, and the buffer
// is not filled first: a reader may keep it as the picture's.
bool ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size, std::string* problem) {
    int openProblem = 0;
    FilePtr f = OpenForReading(path.c_str(), &openProblem);
    if (!f) {
        *problem = OpenProblem(openProblem);
        return false;
    }
    const int64_t length = FileSize(f.get());
    if (length < 0) {
        *problem = "cannot open";
        return false;
    }
    if (static_cast<uint64_t>(length) > SIZE_MAX / 2) {
        *problem = "too large for this program's memory (" + std::to_string(length) + " bytes)";
        return false;
    }
    *size = static_cast<size_t>(length);
    bytes->reset(new (std::nothrow) uint8_t[std::max<size_t>(*size, 1)]);
    if (!*bytes) {
        *problem = "not enough memory to read its " + std::to_string(length) + " bytes";
        return false;
    }
    if (ReadAt(f.get(), 0, bytes->get(), *size) != *size) {
        *problem = "cannot read: it changed while it was read";
        return false;
    }
    return true;
}

// Standard input, opened as the readers' input: its first bytes are read
// first, so that an empty or unreadable stream is refused before any reader
// looks at it; each reader then reads the stream as far as its picture goes.
bool OpenStandardInput(ByteInput& stream, std::string* problem) {
    stream.Holds(54);
    if (stream.Failed()) {
        *problem = FaultText(ReadFault::kCannotRead);
        return false;
    }
    if (stream.Known() == 0) {
        *problem = "nothing to read (standard input is empty)";
        return false;
    }
    return true;
}

// The picture turned, resized and its metadata left out or mended as the
// options ask (picture/output_shape.h); false with the reason.
bool ShapeForOutput(const CliOptions& options, DecodedImage* image, std::string* problem) {
    // A picture that --min-quality may shrink is turned upright as a resized one is.
    const OutputShape shape{options.size, options.autoOrient || options.minQuality.has_value(), options.strip,
                            options.stripKinds};
    return ShapeImage(shape, image, problem);
}

}  // namespace

ReadRequest ReadRequestFor(const CliOptions& options) {
    ReadRequest request;
    request.maxPixels = options.maxPixels;
    request.page = options.page;
    request.grayscale = options.grayscale;
    request.paletteIndex = options.paletteIndex;
    for (size_t k = 0; k < 3; ++k) request.background[k] = options.background[k];
    request.keepMetadata = !options.strip;
    request.size = options.size;
    return request;
}

bool SamplesAside(Needs needs, const CliOptions& options, const BITMAPINFOHEADER& header) {
    return needs == Needs::kSizeSearch && SearchesWithoutPrediction(header, options.coding);
}

std::optional<int64_t> SideOf(const Picture& picture) {
    if (picture.infoHeader.biWidth != picture.infoHeader.biHeight) return std::nullopt;
    return int64_t{picture.infoHeader.biWidth};
}

std::unique_ptr<Picture> OpenPicture(const std::string& input, std::FILE* standardInput, Needs needs,
                                     const CliOptions& options, ConsoleDisplay& display, JobReport* report,
                                     SourceFacts* source) {
    const std::string name = InputName(input);
    const bool fromPipe = input == kStandardStream;
    std::unique_ptr<uint8_t[]> fileBytes;
    size_t fileSize = 0;
    std::optional<ByteInput> stream;
    std::string problem;
    if (fromPipe) {
        stream.emplace(standardInput, std::vector<uint8_t>());
        OpenStandardInput(*stream, &problem);
    } else if (ReadWholeFile(input, &fileBytes, &fileSize, &problem)) {
        stream.emplace(fileBytes.get(), fileSize, &fileBytes);
    }
    if (!problem.empty()) {
        Fail(report, name + ": " + problem);
        return nullptr;
    }
    DecodedImage image;
    ReadResult read = ReadImage(*stream, ReadRequestFor(options), &image);
    // A stream that could not be read to where its picture ends.
    if (!read.ok && stream->IsStream() && stream->Failed()) {
        read.reason = FaultText(std::ferror(standardInput) ? ReadFault::kCannotRead : ReadFault::kReaderMemory);
    }
    // What the reader did not take as its pixels is not needed once decoded.
    stream.reset();
    fileBytes.reset();
    if (!read.ok || !ShapeForOutput(options, &image, &read.reason)) {
        Fail(report, name + ": " + read.reason);
        return nullptr;
    }
    // What the reader left out of the picture (a damaged profile, say) is said; the picture is read.
    if (options.verbosity != Verbosity::kQuiet) {
        for (const std::string& warning : image.warnings) Say(report, name + ": " + warning);
    }
    if (source != nullptr) *source = image.source;
    const bool sampled = needs != Needs::kPixels && !SamplesAside(needs, options, CoderHeader(image));
    auto picture = std::make_unique<Picture>(std::move(image), name.c_str(), sampled ? options.samplePercent : 0,
                                             display);
    display.messages.clear();
    if (!picture->HasPixels()) {
        Fail(report, name + ": the picture could not be loaded (not enough memory)");
        return nullptr;
    }
    return picture;
}

}  // namespace tarnwell::cli
