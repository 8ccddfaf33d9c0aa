// The figures and text of the Image Information report: the window's, of
// the picture it holds, and the tool's, of any input as its file is.
#pragma once

#include <cstdint>
#include <string>

#include "picture/bitmap_headers.h"
#include "picture/decoded_image.h"

namespace tarnwell {

// Size of the bitmap file without its colour table: bytes per pixel (the bit
// count divided by 8, truncated) x width x height + 54, in 32-bit arithmetic.
int32_t BitmapFileSize(const BITMAPINFOHEADER& header);

// "Image Information\nFilename:\t\t%s\nSize:\t\t%d\nHeight:\t\t%d\nWidth:\t\t%d\nBit Count:\t%d"
std::string ImageInformationText(const std::string& path, const BITMAPINFOHEADER& header);

// What the tool's info reports of an input: the window's lines for the file
// as it is, and how the tool codes it.
struct InputInformation {
    // A BMP of plain rows of 8 bits or more: the window's figure for it
    // (BitmapFileSize of its own headers); any other input: its file's bytes.
    int64_t size = 0;
    int64_t width = 0;
    int64_t height = 0;
    int bitCount = 0;        // the file's own (a BMP's), else the bits a pixel as coded
    int codedBitCount = 0;   // 8: grey, 24: colour
    int64_t pixelBytes = 0;  // width x height x bytes a pixel, as coded
};

// The report of an input whose file says `source` of itself, decoded into
// `width` x `height` pixels of `components` bytes each.
InputInformation DescribeInput(const SourceFacts& source, int64_t width, int64_t height, int components);

// The window's five lines with the input's figures, then "Coded As:\t8-bit
// grey" (or "24-bit colour") and "Pixel Bytes:\t%lld".
std::string InputInformationText(const std::string& path, const InputInformation& info);

}  // namespace tarnwell
