/*
 * Picks a decoder by the leading bytes, for a picture held whole in memory or one arriving through
 * a ByteInput. Both entry points share SniffImageFormat and refuse with the same words when no
 * reader fits.
 */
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
    // The byte behind the digit must be white space or a comment sign: "P6\n" passes, "P65" does
    // not.
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\n' || data[2] == '\r' || data[2] == '#')) {
        return ImageFormat::kPnm;
    }
    return ImageFormat::kUnknown;
}

ReadResult ReadImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                     std::unique_ptr<uint8_t[]>* file) {
    switch (SniffImageFormat(data, size)) {
        // Only the BMP and PNM readers are handed `file`, since only they may keep the input as
        // the pixel buffer.
        case ImageFormat::kBmp: return ReadBitmapImage(data, size, request, image, file);
        case ImageFormat::kPng: return ReadPngImage(data, size, request, image);
        case ImageFormat::kJpeg: return ReadJpegImage(data, size, request, image);
        case ImageFormat::kPnm: return ReadPnmImage(data, size, request, image, file);
        case ImageFormat::kUnknown: break;
    }
    return ReadResult::Refused(kNotAPictureReason);
}

bool IsStreamedFormat(ImageFormat format) { return format == ImageFormat::kPng || format == ImageFormat::kJpeg; }

ReadResult ReadStreamedImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    // Eight bytes cover the longest signature, PNG's. A shorter input needs no check here, as the
    // sniffing below is given the count actually held.
    input.Holds(8);
    switch (SniffImageFormat(input.Start(), static_cast<size_t>(std::min<uint64_t>(input.Known(), 8)))) {
        case ImageFormat::kPng: return ReadPngImage(input, request, image);
        case ImageFormat::kJpeg: return ReadJpegImage(input, request, image);
        // BMP and PNM are refused here even though they are recognised, so ask IsStreamedFormat
        // before calling.
        default: break;
    }
    return ReadResult::Refused(kNotAPictureReason);
}

}  // namespace tarnwell
