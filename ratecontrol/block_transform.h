// A picture's forward DCT, done once and then quantised and counted at any
// quality. The transform repeats the coder's own integer arithmetic step for
// step (colour conversion, 2x2 chroma averaging, edge replication, the
// accurate integer DCT, the reciprocal quantiser, the Huffman coding with
// byte stuffing), so a count here is the coder's count: the bytes of
// entropy-coded data that coding the same pixels at that quality produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/bitmap_headers.h"

namespace tarnwell {

// The quantiser and the Huffman codes of one table (luminance or chrominance)
// at one quality, in zigzag order for the quantiser.
struct ComponentTables {
    // q = ((|x| + correction) * reciprocal >> 16) * scale >> 16, sign restored
    uint16_t reciprocal[64];
    uint16_t correction[64];
    uint16_t scale[64];
    uint16_t quantval[64];  // the table itself, in natural order (for the file)
    uint16_t dcCode[17];
    uint8_t dcSize[17];
    uint16_t acCode[256];
    uint8_t acSize[256];
};
struct QualityTables {
    ComponentTables table[2];  // luminance (and grey), chrominance
};

// Fills `tables` from a quantisation table (natural order, as the coder
// keeps it) and the Huffman tables' counts of codes per length (bits[1..16])
// and symbols.
void MakeComponentTables(const uint16_t quantval[64], const uint8_t dcBits[17], const uint8_t* dcSymbols,
                         const uint8_t acBits[17], const uint8_t* acSymbols, ComponentTables* tables);

// Unquantised DCT outputs of one component: blocksWide x blocksHigh blocks
// of 64 values in zigzag order, blocks left to right, top row first.
struct CoefficientPlane {
    int32_t blocksWide = 0;
    int32_t blocksHigh = 0;
    std::unique_ptr<int16_t[]> dct;  // left uninitialised until transformed: no pass of zeros over it
    const int16_t* Block(int32_t x, int32_t y) const {
        return dct.get() + (static_cast<size_t>(y) * static_cast<size_t>(blocksWide) + static_cast<size_t>(x)) * 64;
    }
};

struct TransformedPicture {
    bool grey = true;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mcusWide = 0;  // MCUs: one block for grey, 16x16 pixels for colour
    int32_t mcusHigh = 0;
    CoefficientPlane planes[3];  // grey: planes[0]; colour: Y, Cb, Cr
};

// Transforms a bottom-up 8- or 24-bit bitmap (rows without fill bytes) as the
// coder does before quantising. False for other bit counts, sizes below one
// pixel, or when memory runs out. Uses up to MeasureThreads() threads, as
// EntropyBytes and the rectangle functions below do.
bool TransformPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, TransformedPicture* picture);

// Bytes of entropy-coded data of the whole picture as one scan at these
// tables, byte stuffing and the final padding included.
int64_t EntropyBytes(const TransformedPicture& picture, const QualityTables& tables);

// The quantised block (natural order, as a JPEG coefficient block holds it).
void QuantiseBlock(const int16_t* dct, const ComponentTables& table, int16_t* natural);

// 16x16 rectangles transformed one after another: 4 blocks each for grey
// (top left, top right, bottom left, bottom right), 6 for colour (the four Y
// blocks, then Cb and Cr).
struct TransformedRectangles {
    bool grey = true;
    int32_t count = 0;
    std::vector<int16_t> dct;
};

// Transforms `count` bottom-up 16x16 rectangles of `bitCount` 8 or 24.
bool TransformRectangles(uint16_t bitCount, const uint8_t* const* blocks, int32_t count,
                         TransformedRectangles* rectangles);

// Bytes of entropy-coded data of rectangle `index` coded as an image of its own.
int32_t RectangleEntropyBytes(const TransformedRectangles& rectangles, int32_t index, const QualityTables& tables);

// RectangleEntropyBytes of every rectangle into bytes[0..count).
void AllRectangleEntropyBytes(const TransformedRectangles& rectangles, const QualityTables& tables, int32_t* bytes);

}  // namespace tarnwell
