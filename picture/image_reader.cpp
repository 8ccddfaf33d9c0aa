#include "picture/image_reader.h"

#include <algorithm>
#include <cstring>

#include "picture/bitmap_reader.h"
#include "picture/gif_reader.h"
#include "picture/jpeg_reader.h"
#include "picture/page_count.h"
#include "picture/png_reader.h"
#include "picture/pnm_reader.h"
#include "picture/tiff_reader.h"
#include "picture/webp_reader.h"

namespace tarnwell {

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::kBmp;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::kPng;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::kJpeg;
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\n' || data[2] == '\r' || data[2] == '#')) {
        return ImageFormat::kPnm;
    }
    // Classic TIFF and BigTIFF, in either byte order.
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))) {
        return ImageFormat::kTiff;
    }
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        return ImageFormat::kWebp;
    }
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        return ImageFormat::kGif;
    }
    return ImageFormat::kUnknown;
}

ReadResult ReadImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                     OwnedBytes* file) {
    ByteInput input(data, size, file);
    return ReadImage(input, request, image);
}

namespace {

// How many bytes the first bytes of a file must hold to tell its format.
constexpr size_t kSniffBytes = 12;

bool HoldsPages(ImageFormat format) {
    return format == ImageFormat::kTiff || format == ImageFormat::kWebp || format == ImageFormat::kGif;
}

ReadResult ReadFormat(ImageFormat format, ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    if (format != ImageFormat::kUnknown && !HoldsPages(format) && request.page > 1) return PageMissing(request.page, 1);
    switch (format) {
        case ImageFormat::kBmp: return ReadBitmapImage(input, request, image);
        case ImageFormat::kPng: return ReadPngImage(input, request, image);
        case ImageFormat::kJpeg: return ReadJpegImage(input, request, image);
        case ImageFormat::kPnm: return ReadPnmImage(input, request, image);
        case ImageFormat::kTiff: return ReadTiffImage(input, request, image);
        case ImageFormat::kWebp: return ReadWebpImage(input, request, image);
        case ImageFormat::kGif: return ReadGifImage(input, request, image);
        case ImageFormat::kUnknown: break;
    }
    return ReadResult::Refused(ReadFault::kNotAPicture);
}

}  // namespace

ReadResult ReadImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    input.Holds(kSniffBytes);
    const ImageFormat format =
        SniffImageFormat(input.Start(), static_cast<size_t>(std::min<uint64_t>(input.Known(), kSniffBytes)));
    ReadResult read = ReadFormat(format, input, request, image);
    // A PNG, JPEG or GIF decoder reads a stream in order and stops at its
    // picture's end; a PGM/PPM holds what its header calls for, a BMP says
    // itself where its file ends, a TIFF holds what its page reached and a
    // WebP what its RIFF header gives.
    const bool inOrder = format == ImageFormat::kPng || format == ImageFormat::kJpeg || format == ImageFormat::kGif;
    if (read.ok && image->source.fileBytes == 0) {
        image->source.fileBytes = static_cast<int64_t>(input.IsStream() && inOrder ? input.Consumed() : input.Known());
    }
    return read;
}

}  // namespace tarnwell
