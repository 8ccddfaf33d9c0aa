// The one place that calls the JPEG coder (libjpeg-turbo). It codes a
// bottom-up bitmap buffer, a whole picture or one 16x16 rectangle, at a
// quality factor and reports how many bytes came out.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/bitmap_headers.h"
#include "ratecontrol/jpeg_coding.h"

namespace tarnwell {

// Codes into memory and returns the number of bytes of entropy-coded data:
// the measure of a picture or rectangle's cost that the rate curve takes.
// Returns -1 when biBitCount is neither 8 nor 24, or when the coder reports
// any error. Nothing here touches a file: callers that want one write the
// bytes of EncodeBitmapToBuffer or EncodeBitmapInCoder themselves.
int32_t EncodeBitmap(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality);

// A complete JFIF file that this thread's coder holds in its buffer: valid
// until the thread codes again or releases its coder. `size` is -1 (and
// `bytes` null) when the picture could not be coded, as for EncodeBitmap.
// `coding` lays out its tables, scans and chroma sampling (the default: the
// baseline file with the standard tables, 4:2:0 colour).
struct CodedFile {
    const uint8_t* bytes = nullptr;
    int32_t size = -1;
};
CodedFile EncodeBitmapInCoder(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                              const JpegCoding& coding = {});

// Codes a complete JFIF file into `file` (replacing its contents), a copy of
// its own, laid out by `coding`. Returns the file's size, or -1 as
// EncodeBitmap does.
int32_t EncodeBitmapToBuffer(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                             std::vector<uint8_t>* file, const JpegCoding& coding = {});

struct QualityTables;
struct MadeHuffmanTables;

// The file that --optimize codes (grey, or colour sampled 2x2), coded in one
// pass with `tables`, the ones made for the picture at `quality`
// (CountFileBytesAtLeast) as the coder would make them in its first pass.
// Returns the size, or -1.
int32_t EncodeBitmapWithTables(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                               const MadeHuffmanTables& tables, std::vector<uint8_t>* file);

// The coder's quantisation and Huffman tables at `quality` (held to 0..100),
// for counting coded bytes without the coder; null when the coder cannot be
// set up. The same for the life of the process.
const QualityTables* CodingTables(int32_t quality);

// The abbreviated stream (SOI, SOF0, SOS, entropy-coded data, EOI) that the
// memory mode measures, kept whole, coded with this thread's coder. Returns
// its length, or -1.
int32_t EncodeAbbreviatedStream(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                                std::vector<uint8_t>* stream);

// Each thread keeps one coder and reuses it for every call. This frees the
// calling thread's coder; the next call makes a new one, so a call right after
// it codes as a fresh coder does. A thread that codes calls it before it ends.
void ReleaseThreadCoder();

// The most rectangles MeasureRectangles codes in one run of the coder.
constexpr int32_t kRectanglesPerRun = 256;

// Measures `count` 16x16 rectangles described by `header` (a 16x16, 8- or
// 24-bit header) at `quality`: results[i] gets what
// EncodeBitmap(header, blocks[i], quality) returns, the rectangle's
// bytes of entropy-coded data. The rectangles are coded together, side by side
// in one image with a restart interval of one rectangle, which costs about
// what their pixels cost inside a whole picture. Returns false, with `results`
// unspecified, when the header is not such a header or the coder fails.
bool MeasureRectangles(const BITMAPINFOHEADER& header, const uint8_t* const* blocks, int32_t count, int32_t quality,
                       int32_t* results);

}  // namespace tarnwell
