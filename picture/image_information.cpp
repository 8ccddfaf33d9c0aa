/*
 * Works out the bitmap's nominal file size and formats it with the header's other figures into the
 * report text.
 */
#include "picture/image_information.h"

#include <cstdio>
#include <vector>

namespace tarnwell {

int32_t BitmapFileSize(const BITMAPINFOHEADER& header) {
    // Wrapping 32-bit arithmetic, done unsigned so that it is defined behaviour.
    const uint32_t bytes = static_cast<uint32_t>(header.biBitCount / 8) * static_cast<uint32_t>(header.biWidth) *
                           static_cast<uint32_t>(header.biHeight) + 54u;
    // A 24-bit 100 x 50 picture gives 3 x 100 x 50 + 54 = 15054; below 8 bits a pixel the division
    // gives 0, leaving 54.
    return static_cast<int32_t>(bytes);
}

std::string ImageInformationText(const std::string& path, const BITMAPINFOHEADER& header) {
    const char* format = "Image Information\nFilename:\t\t%s\nSize:\t\t%d\nHeight:\t\t%d\nWidth:\t\t%d\nBit Count:\t%d";
    const int needed = std::snprintf(nullptr, 0, format, path.c_str(), BitmapFileSize(header), header.biHeight,
                                     header.biWidth, header.biBitCount);
    // The first snprintf only measures; its count leaves out the terminating zero, hence the extra
    // byte.
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::snprintf(text.data(), text.size(), format, path.c_str(), BitmapFileSize(header), header.biHeight,
                  header.biWidth, header.biBitCount);
    return std::string(text.data());
}

}  // namespace tarnwell
