// The coder's count of coded bytes without the coder: a picture's (or a
// rectangle's) forward DCT, quantised and counted at one or more qualities.
// Every step repeats the coder's own integer arithmetic (colour conversion,
// 2x2 chroma averaging, edge replication, the accurate integer DCT, the
// reciprocal quantiser, the Huffman coding with byte stuffing), so a count
// here is the coder's count: the bytes of entropy-coded data that coding the
// same pixels at that quality produces. The tables come from the coder
// (CodingTables in ratecontrol/jpeg_encoder.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture/bitmap_headers.h"
#include "ratecontrol/jpeg_coding.h"
#include "ratecontrol/optimal_huffman.h"

namespace tarnwell {

struct Plane;  // block_convert.h

// The quantiser and the Huffman codes of one table (luminance or chrominance)
// at one quality, in zigzag order for the quantiser.
struct ComponentTables {
    // q = ((|x| + correction) * reciprocal >> 16) * scale >> 16, sign restored
    uint16_t reciprocal[64];
    uint16_t correction[64];
    uint16_t scale[64];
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

// The most qualities PictureEntropyBytes counts in one pass.
constexpr int kMostQualities = 4;

// Bytes of entropy-coded data of a bottom-up 8- or 24-bit bitmap (rows
// without fill bytes) coded as one scan at each of `count` (1 to
// kMostQualities) qualities' tables, byte stuffing and the final padding
// included: bytes[i] for tables[i]. One pass over the pixels transforms each
// block once for all of them, without keeping the coefficients. False for
// other bit counts, no pixels, or when memory runs out. Uses up to
// MeasureThreads() threads, as the rectangle functions below do.
bool PictureEntropyBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const QualityTables* const* tables,
                         int count, int64_t* bytes);

// PictureEntropyBytes estimated from about one MCU row in `share`: groups
// of consecutive rows spread evenly over the picture (kEstimateGroups of
// them, or one a row when there are fewer rows) counted and scaled to the
// whole picture. Their bytes are the coder's for those rows; the estimate
// misses as far as those rows differ from the rest. False as
// PictureEntropyBytes would be, or for a share of 0.
constexpr size_t kEstimateGroups = 16;
bool EstimatedEntropyBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const QualityTables* const* tables,
                           int count, size_t share, double* bytes);

// Whether CountFileBytes counts files of `coding` at `bitCount`: the
// baseline ones (standard or optimized tables) of grey and of 2x2 colour.
bool CountableCoding(const JpegCoding& coding, uint16_t bitCount);

// The exact size of the whole file of `coding` at each of `count` (1 to
// kMostQualities) qualities, counted without coding: `overhead` (the bytes
// of the standard file besides its entropy-coded data) plus the counted
// data. With optimized tables the symbols are counted in one pass, the
// tables made from them as the coder makes them, the data counted with them
// in a second pass, and the overhead corrected by the symbols the tables
// list. False where CountableCoding is, or PictureEntropyBytes would be.
bool CountFileBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const JpegCoding& coding,
                    const int* qualities, int count, int32_t overhead, int64_t* fileBytes);

// CountFileBytes in one pass: the same sizes where CountsAreExact, and for
// optimized tables a lower bound, the file less the 0x00 bytes stuffed after
// each 0xFF of its scan (the symbols' bits are known once the tables are
// made; where the 0xFF bytes fall is not). A size search on these bounds
// finds a quality at or above the answer (no quality above it fits); the
// file coded there tells whether it fits, and when not the next one down is.
// With optimized tables and `made`, made[i] gets the tables of qualities[i],
// with which EncodeBitmapWithTables codes the file in one pass.
bool CountsAreExact(const JpegCoding& coding);
bool CountFileBytesAtLeast(const BITMAPINFOHEADER& header, const uint8_t* pixels, const JpegCoding& coding,
                           const int* qualities, int count, int32_t overhead, int64_t* fileBytes,
                           MadeHuffmanTables* made = nullptr);

// 16x16 rectangles transformed one after another: 4 blocks each for grey
// (top left, top right, bottom left, bottom right), 6 for colour (the four Y
// blocks, then Cb and Cr).
struct TransformedRectangles {
    bool grey = true;
    int32_t count = 0;
    std::unique_ptr<int16_t[]> dct;  // written by the transform only: no pass of zeros before it
};

// The coefficients of one transformed rectangle: 4 blocks of 64 for grey, 6 for colour.
constexpr size_t RectangleCoefficients(bool grey) { return grey ? 4 * 64 : 6 * 64; }

// Transforms one bottom-up 16x16 rectangle, grey or 24-bit colour, into
// out[0..RectangleCoefficients), in the order TransformedRectangles holds
// them; `planes` is the colour conversion's room, kept across calls.
void TransformRectangle(bool grey, const uint8_t* block, Plane planes[3], int16_t* out);

// Bytes of entropy-coded data of one transformed rectangle coded as an image of its own.
int32_t TransformedRectangleBytes(bool grey, const int16_t* dct, const QualityTables& tables);

// Transforms `count` bottom-up 16x16 rectangles of `bitCount` 8 or 24.
bool TransformRectangles(uint16_t bitCount, const uint8_t* const* blocks, int32_t count,
                         TransformedRectangles* rectangles);

// Bytes of entropy-coded data of rectangle `index` coded as an image of its own.
int32_t RectangleEntropyBytes(const TransformedRectangles& rectangles, int32_t index, const QualityTables& tables);

// RectangleEntropyBytes of every rectangle into bytes[0..count).
void AllRectangleEntropyBytes(const TransformedRectangles& rectangles, const QualityTables& tables, int32_t* bytes);

}  // namespace tarnwell
