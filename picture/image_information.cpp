/*
 * Turns a picture's figures into report text. Both reports share one five-line layout: the
 * window's is filled straight from a bitmap header, the tool's from figures that DescribeInput
 * gathers first, with two lines on the coding added. No state is kept between calls.
 */
#include "picture/image_information.h"

#include <cstdio>
#include <vector>

namespace tarnwell {

namespace {

// Prints twice, first only to measure, so a long path is not cut; the figures' types must match
// the specifiers in `format`.
template <typename... Figures>
std::string Format(const char* format, Figures... figures) {
    const int needed = std::snprintf(nullptr, 0, format, figures...);
    if (needed < 0) return std::string();
    // One more for the closing null, which snprintf's count leaves out.
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::snprintf(text.data(), text.size(), format, figures...);
    return std::string(text.data());
}

// The window's report: "Image Information\nFilename:\t\t%s\nSize:\t\t%d\n
// Height:\t\t%d\nWidth:\t\t%d\nBit Count:\t%d", its figures widened.
std::string WindowLines(const std::string& path, long long size, long long height, long long width, int bitCount) {
    return Format("Image Information\nFilename:\t\t%s\nSize:\t\t%lld\nHeight:\t\t%lld\nWidth:\t\t%lld\nBit Count:\t%d",
                  path.c_str(), size, height, width, bitCount);
}

}  // namespace

int32_t BitmapFileSize(const BITMAPINFOHEADER& header) {
    // Wrapping 32-bit arithmetic, done unsigned so that it is defined behaviour.
    const uint32_t bytes = static_cast<uint32_t>(header.biBitCount / 8) * static_cast<uint32_t>(header.biWidth) *
                           static_cast<uint32_t>(header.biHeight) + 54u;
    // 24 bits at 100 x 50 give 3 x 100 x 50 + 54 = 15054; a height of -50 gives -14946.
    return static_cast<int32_t>(bytes);
}

std::string ImageInformationText(const std::string& path, const BITMAPINFOHEADER& header) {
    return WindowLines(path, BitmapFileSize(header), header.biHeight, header.biWidth, header.biBitCount);
}

InputInformation DescribeInput(const SourceFacts& source, int64_t width, int64_t height, int components) {
    InputInformation info;
    // A figure of zero, or one wrapped below it, gives way to the file's bytes.
    info.size = source.bitmapFileSize > 0 ? source.bitmapFileSize : source.fileBytes;
    info.width = width;
    info.height = height;
    info.codedBitCount = 8 * components;
    info.bitCount = source.bitCount > 0 ? source.bitCount : info.codedBitCount;
    // Multiplied in 64 bits: 40000 x 40000 x 3 is 4800000000, too large for 32.
    info.pixelBytes = width * height * components;
    return info;
}

std::string InputInformationText(const std::string& path, const InputInformation& info) {
    return WindowLines(path, info.size, info.height, info.width, info.bitCount) +
           Format("\nCoded As:\t%d-bit %s\nPixel Bytes:\t%lld", info.codedBitCount,
                  info.codedBitCount == 8 ? "grey" : "colour", static_cast<long long>(info.pixelBytes));
}

}  // namespace tarnwell
