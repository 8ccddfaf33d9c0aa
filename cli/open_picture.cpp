#include "cli/open_picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/report_messages.h"
#include "files/file_bytes.h"
#include "picture/bitmap_layout.h"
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

// The whole file at `path` in `bytes` (`size` of them); false, with the
// reason, when it cannot be read. The buffer is not filled first: a reader
// may keep it as the picture's.
bool ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size, std::string* problem) {
    FilePtr f = OpenForReading(path.c_str());
    const int64_t length = f ? FileSize(f.get()) : -1;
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

}  // namespace

ReadRequest ReadRequestFor(const CliOptions& options) {
    ReadRequest request;
    request.maxPixels = options.maxPixels;
    request.grayscale = options.grayscale;
    request.paletteIndex = options.paletteIndex;
    for (size_t k = 0; k < 3; ++k) request.background[k] = options.background[k];
    request.keepMetadata = !options.strip;
    return request;
}

std::optional<int64_t> SideOf(const Picture& picture) {
    if (picture.infoHeader.biWidth != picture.infoHeader.biHeight) return std::nullopt;
    return int64_t{picture.infoHeader.biWidth};
}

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

std::unique_ptr<Picture> OpenPicture(const std::string& input, const std::vector<uint8_t>& standardInput, Needs needs,
                                     const CliOptions& options, ConsoleDisplay& display, JobReport* report) {
    const std::string name = InputName(input);
    const bool fromPipe = input == kStandardStream;
    if (fromPipe && standardInput.empty()) {
        Fail(report, name + ": nothing to read (standard input is empty)");
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> fileBytes;
    size_t fileSize = 0;
    if (!fromPipe) {
        std::string problem = OpenProblem(input);
        if (problem.empty()) ReadWholeFile(input, &fileBytes, &fileSize, &problem);
        if (!problem.empty()) {
            Fail(report, name + ": " + problem);
            return nullptr;
        }
    }
    DecodedImage image;
    const ReadResult read = fromPipe ? ReadImage(standardInput.data(), standardInput.size(), ReadRequestFor(options), &image)
                                     : ReadImage(fileBytes.get(), fileSize, ReadRequestFor(options), &image, &fileBytes);
    fileBytes.reset();  // what the reader did not take as its pixels is not needed once decoded
    if (!read.ok) {
        Fail(report, name + ": " + read.reason);
        return nullptr;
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
