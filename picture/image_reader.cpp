#include "picture/image_reader.h"

#include <algorithm>
#include <cstring>

#include "picture/bitmap_reader.h"
#include "picture/jpeg_reader.h"
#include "picture/png_reader.h"
#include "picture/pnm_reader.h"

namespace tarnwell {

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::kBmp;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::kPng;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::kJpeg;
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\n' || data[2] == '\r' || data[2] == '#')) {
        return ImageFormat::kPnm;
    }
    return ImageFormat::kUnknown;
}

ReadResult ReadImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                     std::unique_ptr<uint8_t[]>* file) {
    ByteInput input(data, size, file);
    return ReadImage(input, request, image);
}

namespace {

ReadResult ReadFormat(ImageFormat format, ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    switch (format) {
        case ImageFormat::kBmp: return ReadBitmapImage(input, request, image);
        case ImageFormat::kPng: return ReadPngImage(input, request, image);
        case ImageFormat::kJpeg: return ReadJpegImage(input, request, image);
        case ImageFormat::kPnm: return ReadPnmImage(input, request, image);
        case ImageFormat::kUnknown: break;
    }
    return ReadResult::Refused(ReadFault::kNotAPicture);
}

}  // namespace

ReadResult ReadImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    input.Holds(8);
    const ImageFormat format = SniffImageFormat(input.Start(), static_cast<size_t>(std::min<uint64_t>(input.Known(), 8)));
    ReadResult read = ReadFormat(format, input, request, image);
    // A PNG or JPEG decoder reads a stream in order and stops at its
    // picture's end; a PGM/PPM holds what its header calls for, and a BMP
    // says itself where its file ends.
    const bool inOrder = format == ImageFormat::kPng || format == ImageFormat::kJpeg;
    if (read.ok && image->source.fileBytes == 0) {
        image->source.fileBytes = static_cast<int64_t>(input.IsStream() && inOrder ? input.Consumed() : input.Known());
    }
    return read;
}

}  // namespace tarnwell
