// The figures and text of the Image Information report.
#pragma once

#include <cstdint>
#include <string>

#include "picture/bitmap_headers.h"

namespace tarnwell {

// Size of the bitmap file without its colour table: bytes per pixel (the bit
// count divided by 8, truncated) x width x height + 54, in 32-bit arithmetic.
int32_t BitmapFileSize(const BITMAPINFOHEADER& header);

// "Image Information\nFilename:\t\t%s\nSize:\t\t%d\nHeight:\t\t%d\nWidth:\t\t%d\nBit Count:\t%d"
std::string ImageInformationText(const std::string& path, const BITMAPINFOHEADER& header);

}  // namespace tarnwell
