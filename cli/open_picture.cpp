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
#include "picture/bitmap_header.h"
#include "picture/image_reader.h"
#include "picture/output_shape.h"
#include "picture/pnm_reader.h"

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


// How many bytes a BMP stream whose first bytes are `b` holds at the most:
// its headers' file size, or where its pixels end, whichever is further. The
// bound is taken from the stored fields of the classic 54-byte layout; the
// stream's length is not known yet.
uint64_t BitmapStreamBytes(const std::vector<uint8_t>& b) {
    const BitmapHeader h = ParseBitmapHeader(b.data(), b.size(), INT64_MAX);
    const uint64_t fileSize = h.file.bfSize, offBits = h.file.bfOffBits;
    const int64_t width = h.info.biWidth, height = h.info.biHeight;
    const uint64_t bits = h.info.biBitCount, rows = static_cast<uint64_t>(height < 0 ? -height : height);
    const uint64_t stride = width > 0 && width <= kMaxImageSide ? (static_cast<uint64_t>(width) * bits + 31) / 32 * 4 : 0;
    const bool runs = h.info.biCompression == kCompressionRle8 || h.info.biCompression == kCompressionRle4;
    const uint64_t pixels = runs ? h.info.biSizeImage : stride * std::min<uint64_t>(rows, kMaxImageSide);
    return std::max(fileSize, offBits + 1024 + pixels);
}

// A PNM header longer than this (comments without end) is not waited for.
constexpr size_t kMostPnmHeader = size_t{1} << 20;

// How many bytes a PGM/PPM stream holds at the most: its header, read here
// as far as it goes, and the samples it calls for; only the header when the
// picture's claimed size is refused, as the reader refuses it before
// looking at the samples.
uint64_t PnmStreamBytes(ByteInput& stream, const ReadRequest& request) {
    PnmHeader header;
    PnmHeaderState state;
    while ((state = ReadPnmHeader(stream.Start(), static_cast<size_t>(stream.Known()), &header)) ==
               PnmHeaderState::kNeedsMore &&
           stream.Known() < kMostPnmHeader) {
        const uint64_t before = stream.Known();
        if (!stream.Holds(before + 4096) && stream.Known() == before) break;  // the stream ends inside the header
    }
    if (state != PnmHeaderState::kComplete) return 0;
    const int components = header.colour && !request.grayscale ? 3 : 1;
    if (header.maxval < 1 || header.maxval > 65535 || header.width <= 0 || header.height <= 0 ||
        !CheckImageSize(header.width, header.height, components, request).ok) {
        return header.length;
    }
    return header.length + static_cast<uint64_t>(header.pixelBytes);
}

// Standard input: its first bytes are read first, and a stream whose first
// bytes are no picture the tool reads is refused there. A BMP or PGM/PPM is
// then read only as far as its headers call for (what follows is never
// read), and `stream` holds those bytes from its start. A PNG or JPEG is read
// no further than its first bytes here: its decoder reads the rest as it
// needs it (`*streamed`). False with the reason in the tool's words.
bool ReadStandardInput(std::FILE* in, const ReadRequest& request, ByteInput& stream, bool* streamed,
                       std::string* problem) {
    stream.Holds(54);
    if (stream.Failed()) {
        *problem = "cannot read";
        return false;
    }
    if (stream.Known() == 0) {
        *problem = "nothing to read (standard input is empty)";
        return false;
    }
    const size_t first = static_cast<size_t>(stream.Known());
    const ImageFormat format = SniffImageFormat(stream.Start(), first);
    if (format == ImageFormat::kUnknown) {
        *problem = kNotAPictureReason;
        return false;
    }
    *streamed = IsStreamedFormat(format);
    if (*streamed) return true;
    const std::vector<uint8_t> head(stream.Start(), stream.Start() + first);
    const uint64_t most = format == ImageFormat::kBmp ? BitmapStreamBytes(head) : PnmStreamBytes(stream, request);
    stream.Holds(most);
    if (stream.Failed()) {
        *problem = std::ferror(in) ? "cannot read" : "not enough memory to read it";
        return false;
    }
    return true;
}

// The picture turned, resized and its metadata left out or mended as the
// options ask (picture/output_shape.h); false with the reason.
bool ShapeForOutput(const CliOptions& options, DecodedImage* image, std::string* problem) {
    const OutputShape shape{options.size, options.autoOrient, options.strip, options.stripKinds};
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

std::optional<int64_t> SideOf(const Picture& picture) {
    if (picture.infoHeader.biWidth != picture.infoHeader.biHeight) return std::nullopt;
    return int64_t{picture.infoHeader.biWidth};
}

std::unique_ptr<Picture> OpenPicture(const std::string& input, std::FILE* standardInput, Needs needs,
                                     const CliOptions& options, ConsoleDisplay& display, JobReport* report) {
    const std::string name = InputName(input);
    const bool fromPipe = input == kStandardStream;
    std::unique_ptr<uint8_t[]> fileBytes;
    size_t fileSize = 0;
    std::optional<ByteInput> stream;
    bool streamed = false;
    std::string problem;
    if (fromPipe) {
        stream.emplace(standardInput, std::vector<uint8_t>());
        ReadStandardInput(standardInput, ReadRequestFor(options), *stream, &streamed, &problem);
    } else {
        ReadWholeFile(input, &fileBytes, &fileSize, &problem);
    }
    if (!problem.empty()) {
        Fail(report, name + ": " + problem);
        return nullptr;
    }
    DecodedImage image;
    ReadResult read;
    if (streamed) {
        read = ReadStreamedImage(*stream, ReadRequestFor(options), &image);
    } else if (fromPipe) {
        read = ReadImage(stream->Start(), static_cast<size_t>(stream->Known()), ReadRequestFor(options), &image);
    } else {
        read = ReadImage(fileBytes.get(), fileSize, ReadRequestFor(options), &image, &fileBytes);
    }
    // What the reader did not take as its pixels is not needed once decoded.
    fileBytes.reset();
    stream.reset();
    if (!read.ok || !ShapeForOutput(options, &image, &read.reason)) {
        Fail(report, name + ": " + read.reason);
        return nullptr;
    }
    // What the reader left out of the picture (a damaged profile, say) is said; the picture is read.
    if (options.verbosity != Verbosity::kQuiet) {
        for (const std::string& warning : image.warnings) Say(report, name + ": " + warning);
    }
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
