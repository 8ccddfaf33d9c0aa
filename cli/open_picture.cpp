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
#include "files/mapped_file.h"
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

// Files from this size on are mapped rather than read: below it the
// mapping's own calls cost more than the copy they save (a 512 BMP read
// into a fresh buffer pays a page fault for each of its pages).
constexpr int64_t kMapFromBytes = int64_t{1} << 17;
// PGM/PPM files from this size on are streamed rather than mapped.
constexpr int64_t kStreamFromBytes = int64_t{1} << 20;

constexpr const char* kChangedWhileRead = "cannot read: it changed while it was read";

// An input file as the readers take it: its bytes mapped or read whole, or,
// for a large PGM/PPM, the open file itself, whose rows the reader reads
// straight into the picture's (no copy of the file is held at all).
struct InputFile {
    FilePtr open;      // the streamed file, open while it is read
    OwnedBytes bytes;  // the mapped or read bytes
    int64_t length = 0;
};

// Whether a large file is streamed rather than mapped: a PGM/PPM, whose rows
// are read in order, by the first bytes of the open file `f`, which go to
// `first`.
bool Streamed(std::FILE* f, int64_t length, std::vector<uint8_t>* first) {
    if (length < kStreamFromBytes) return false;
    first->resize(12);
    first->resize(ReadAt(f, 0, first->data(), first->size()));
    return SniffImageFormat(first->data(), first->size()) == ImageFormat::kPnm;
}

// The file at `path` as `input` reads it (InputFile); false, with the
// reason, when it cannot be read. The file is opened once; a buffer it is
// read into is not filled first: a reader may keep it as the picture's.
bool OpenInputFile(const std::string& path, InputFile* file, std::optional<ByteInput>* input, std::string* problem) {
    int openProblem = 0;
    FilePtr f = OpenForReading(path.c_str(), &openProblem);
    const int64_t length = f ? FileSize(f.get()) : -1;
    file->length = length;
    if (!f) {
        *problem = OpenProblem(openProblem);
    } else if (length < 0) {
        *problem = "cannot open";
    } else if (static_cast<uint64_t>(length) > SIZE_MAX / 2) {
        *problem = "too large for this program's memory (" + std::to_string(length) + " bytes)";
    }
    if (!problem->empty()) return false;
    const size_t size = static_cast<size_t>(length);
    std::vector<uint8_t> first;
    if (Streamed(f.get(), length, &first)) {
        file->open = std::move(f);
        input->emplace(file->open.get(), std::move(first), true);
        return true;
    }
    if (length >= kMapFromBytes) file->bytes = MappedFile::Share(MappedFile::Map(f.get(), size));
    if (!file->bytes) {
        file->bytes.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
        if (!file->bytes) {
            *problem = "not enough memory to read its " + std::to_string(length) + " bytes";
            return false;
        }
        if (ReadAt(f.get(), 0, file->bytes.get(), size) != size) {
            *problem = kChangedWhileRead;
            return false;
        }
    }
    input->emplace(file->bytes.get(), size, &file->bytes);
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
bool ShapeForOutput(const CliOptions& options, DecodedImage* image, std::string* problem, ReducedRead* reduced) {
    // A picture that --min-quality may shrink is turned upright as a resized one is.
    const bool asDecoded = reduced != nullptr && reduced->ask;
    const OutputShape shape{options.size, options.autoOrient || options.minQuality.has_value(), options.strip,
                            options.stripKinds, asDecoded};
    Sides own;
    if (!ShapeImage(shape, image, problem, &own)) return false;
    if (asDecoded && image->storedWidth > 0) {
        reduced->ownWidth = own.width;
        reduced->ownHeight = own.height;
    }
    return true;
}

}  // namespace

bool PixelsStillHeld(const Picture& picture, JobReport* report, const std::string& consequence) {
    if (!BytesCut(picture.pixels)) return true;
    Fail(report, picture.path + ": " + kChangedWhileRead + consequence);
    return false;
}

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
                                     SourceFacts* source, ReducedRead* reduced) {
    const std::string name = InputName(input);
    const bool fromPipe = input == kStandardStream;
    InputFile file;
    std::optional<ByteInput> stream;
    std::string problem;
    if (fromPipe) {
        stream.emplace(standardInput, std::vector<uint8_t>());
        OpenStandardInput(*stream, &problem);
    } else {
        OpenInputFile(input, &file, &stream, &problem);
    }
    if (!problem.empty()) {
        Fail(report, name + ": " + problem);
        return nullptr;
    }
    DecodedImage image;
    ReadRequest request = ReadRequestFor(options);
    if (reduced != nullptr && reduced->ask) {
        request.size = reduced->side > 0 ? SizeRequest{.maxSide = reduced->side} : SizeRequest{.percent = 50};
    }
    ReadResult read = ReadImage(*stream, request, &image);
    // A mapped file cut shorter while it was read gave zeros for what it lost.
    if (read.ok && BytesCut(file.bytes)) read = ReadResult{false, kChangedWhileRead, ReadFault::kNone};
    // A stream that could not be read to where its picture ends.
    if (!read.ok && stream->IsStream() && stream->Failed()) {
        std::FILE* in = fromPipe ? standardInput : file.open.get();
        read.reason = FaultText(std::ferror(in) ? ReadFault::kCannotRead : ReadFault::kReaderMemory);
    }
    // A file read as a stream is as long as it is, not as far as its picture went.
    if (read.ok && file.open) image.source.fileBytes = file.length;
    // What the reader did not take as its pixels is not needed once decoded.
    stream.reset();
    file = InputFile();
    if (!read.ok || !ShapeForOutput(options, &image, &read.reason, reduced)) {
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
