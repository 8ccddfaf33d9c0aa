// A picture's coded bytes counted in bands of MCU rows, on several threads,
// and the sample's 16x16 rectangles transformed and counted in parallel. The
// steps are the coder's own, in the same integers: the transform
// (block_dct.h), the colour conversion and padding (block_convert.h), the
// quantiser (block_quantise.h) and the Huffman coding, counted
// (entropy_count.h).
#include "ratecontrol/block_transform.h"

#include "ratecontrol/block_convert.h"
#include "ratecontrol/block_dct.h"
#include "ratecontrol/block_quantise.h"
#include "ratecontrol/entropy_count.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/optimal_huffman.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tarnwell {

namespace {

enum BlockKind : uint8_t { kLuma, kCb, kCr, kPadding };

// One MCU row of a picture at a time, transformed: its blocks in coding
// order with the kind of each (grey blocks count as luminance).
class BandTransformer {
public:
    BandTransformer(const uint8_t* pixels, size_t width, size_t height, bool grey)
        : pixels_(pixels), width_(width), height_(height), grey_(grey) {
        if (grey_) {
            stride_ = RoundUp(width, 8);
            mcusWide_ = stride_ / 8;
            luma_.resize(stride_ * 8);
            blocks_.resize(mcusWide_ * 64);
            kinds_.assign(mcusWide_, kLuma);
        } else {
            chromaWidth_ = RoundUp((width + 1) / 2, 8);
            stride_ = chromaWidth_ * 2;
            mcusWide_ = chromaWidth_ / 8;
            lumaBlocksWide_ = (width + 7) / 8;
            lumaBlocksHigh_ = (height + 7) / 8;
            luma_.resize(stride_ * 16);
            cb_.resize(chromaWidth_ * 8);
            cr_.resize(chromaWidth_ * 8);
            rows_.resize(stride_ * 6);
            blocks_.resize(mcusWide_ * 6 * 64);
            kinds_.resize(mcusWide_ * 6);
        }
    }
    size_t Count() const { return kinds_.size(); }
    const int16_t* Block(size_t i) const { return blocks_.data() + i * 64; }
    BlockKind Kind(size_t i) const { return kinds_[i]; }

    void Transform(size_t row) {
        if (grey_) {
            TransformGrey(row);
        } else {
            TransformColour(row);
        }
    }

private:
    const uint8_t* Row(size_t y) const { return pixels_ + (height_ - 1 - y) * width_ * (grey_ ? 1 : 3); }

    void TransformGrey(size_t row) {
        const uint8_t* top = nullptr;
        ptrdiff_t stride = 0;
        if (width_ % 8 == 0 && row * 8 + 8 <= height_) {
            top = Row(row * 8);  // whole blocks straight from the bottom-up rows
            stride = -static_cast<ptrdiff_t>(width_);
        } else {
            // Edges replicated: the last column to the right, the last row downwards.
            for (size_t r = 0; r < 8; ++r) {
                uint8_t* out = luma_.data() + r * stride_;
                std::memcpy(out, Row(std::min(row * 8 + r, height_ - 1)), width_);
                std::memset(out + width_, out[width_ - 1], stride_ - width_);
            }
            top = luma_.data();
            stride = static_cast<ptrdiff_t>(stride_);
        }
        for (size_t bx = 0; bx < mcusWide_; ++bx) TransformBlock(top + bx * 8, stride, blocks_.data() + bx * 64);
    }

    // Converts pixel row y: Y, Cb, Cr samples, the right edge replicated to
    // twice the chroma width.
    void Convert(size_t y, uint8_t* yOut, uint8_t* cbOut, uint8_t* crOut) const {
        const ColourTables& c = Colour();
        const uint8_t* in = Row(y);
        for (size_t x = 0; x < width_; ++x, in += 3) ConvertPixel(c, in, yOut + x, cbOut + x, crOut + x);
        std::memset(yOut + width_, yOut[width_ - 1], stride_ - width_);
        std::memset(cbOut + width_, cbOut[width_ - 1], stride_ - width_);
        std::memset(crOut + width_, crOut[width_ - 1], stride_ - width_);
    }

    void TransformColour(size_t row) {
        const size_t chromaHeight = (height_ + 1) / 2;
        uint8_t *y0 = rows_.data(), *y1 = y0 + stride_, *cb0 = y1 + stride_, *cb1 = cb0 + stride_;
        uint8_t *cr0 = cb1 + stride_, *cr1 = cr0 + stride_;
        for (size_t c = 0; c < 8; ++c) {
            // Chroma rows below the picture repeat its last chroma row; pixel
            // rows below it repeat its last row.
            const size_t chromaRow = row * 8 + c, used = std::min(chromaRow, chromaHeight - 1);
            Convert(2 * used, y0, cb0, cr0);
            Convert(std::min(2 * used + 1, height_ - 1), y1, cb1, cr1);
            std::memcpy(luma_.data() + 2 * c * stride_, chromaRow < chromaHeight ? y0 : y1, stride_);
            std::memcpy(luma_.data() + (2 * c + 1) * stride_, y1, stride_);
            uint8_t* cbOut = cb_.data() + c * chromaWidth_;
            uint8_t* crOut = cr_.data() + c * chromaWidth_;
            int bias = 1;
            for (size_t x = 0; x < chromaWidth_; ++x) {
                cbOut[x] = static_cast<uint8_t>((cb0[2 * x] + cb0[2 * x + 1] + cb1[2 * x] + cb1[2 * x + 1] + bias) >> 2);
                crOut[x] = static_cast<uint8_t>((cr0[2 * x] + cr0[2 * x + 1] + cr1[2 * x] + cr1[2 * x + 1] + bias) >> 2);
                bias ^= 3;
            }
        }
        size_t i = 0;
        for (size_t mx = 0; mx < mcusWide_; ++mx) {
            for (size_t k = 0; k < 4; ++k, ++i) {
                const size_t bx = 2 * mx + k % 2, by = 2 * row + k / 2;
                const bool real = bx < lumaBlocksWide_ && by < lumaBlocksHigh_;
                kinds_[i] = real ? kLuma : kPadding;
                if (real) {
                    TransformBlock(luma_.data() + (k / 2) * 8 * stride_ + bx * 8, static_cast<ptrdiff_t>(stride_),
                                   blocks_.data() + i * 64);
                }
            }
            kinds_[i] = kCb;
            TransformBlock(cb_.data() + mx * 8, static_cast<ptrdiff_t>(chromaWidth_), blocks_.data() + i * 64);
            ++i;
            kinds_[i] = kCr;
            TransformBlock(cr_.data() + mx * 8, static_cast<ptrdiff_t>(chromaWidth_), blocks_.data() + i * 64);
            ++i;
        }
    }

    const uint8_t* pixels_;
    size_t width_, height_;
    bool grey_;
    size_t stride_ = 0, chromaWidth_ = 0, mcusWide_ = 0, lumaBlocksWide_ = 0, lumaBlocksHigh_ = 0;
    std::vector<uint8_t> luma_, cb_, cr_, rows_;
    std::vector<int16_t> blocks_;
    std::vector<BlockKind> kinds_;
};

// The DC predictions after a transformed MCU row, at one quality: the DC
// of the last block of each component (padding only repeats the DC before it).
void PredictionsAfter(const BandTransformer& band, const QualityTables& tables, int32_t lastDc[3]) {
    bool found[3] = {false, false, false};
    for (size_t i = band.Count(); i-- > 0;) {
        const BlockKind kind = band.Kind(i);
        if (kind == kPadding) continue;
        const int c = kind == kLuma ? 0 : kind == kCb ? 1 : 2;
        if (!found[c]) lastDc[c] = QuantisedDc(band.Block(i), tables.table[c == 0 ? 0 : 1]);
        found[c] = true;
    }
}

// Codes a transformed MCU row at one quality.
template <typename Sink>
void CodeBand(const BandTransformer& band, const QualityTables& tables, int32_t lastDc[3], Sink* out) {
    for (size_t i = 0; i < band.Count(); ++i) {
        switch (band.Kind(i)) {
            case kLuma: lastDc[0] = CodeBlock(band.Block(i), tables.table[0], lastDc[0], out); break;
            case kCb: lastDc[1] = CodeBlock(band.Block(i), tables.table[1], lastDc[1], out); break;
            case kCr: lastDc[2] = CodeBlock(band.Block(i), tables.table[1], lastDc[2], out); break;
            case kPadding: CodeDummyBlock(tables.table[0], out); break;
        }
    }
}

// Counts the symbols of a transformed MCU row at one quality. Padding blocks
// code a zero difference and an end of block with the luminance table.
void CountBand(const BandTransformer& band, const QualityTables& tables, int32_t lastDc[3], SymbolCounts* counts) {
    for (size_t i = 0; i < band.Count(); ++i) {
        const BlockKind kind = band.Kind(i);
        if (kind == kPadding) {
            ++counts->dc[0][0];
            ++counts->ac[0][0];
            continue;
        }
        const int c = kind == kLuma ? 0 : kind == kCb ? 1 : 2, t = c == 0 ? 0 : 1;
        lastDc[c] = CountBlockSymbols(band.Block(i), tables.table[t], lastDc[c], counts->dc[t], counts->ac[t]);
    }
}

// A picture the counts can take: its sides, grey or colour, and its rows of
// MCUs (8 pixel rows grey, 16 colour), which CountedPicture gives (false for
// a picture they cannot take).
struct CountedShape {
    size_t width = 0, height = 0, rows = 0;
    bool grey = false;
};
bool CountedPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, int count, CountedShape* shape) {
    if (header.biBitCount != 8 && header.biBitCount != 24) return false;
    if (header.biWidth <= 0 || header.biHeight == 0 || pixels == nullptr || count < 1 || count > kMostQualities) {
        return false;
    }
    shape->width = static_cast<size_t>(header.biWidth);
    shape->height = static_cast<size_t>(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight);
    shape->grey = header.biBitCount == 8;
    shape->rows = shape->grey ? (shape->height + 7) / 8 : (shape->height + 15) / 16;
    return true;
}

// MCU rows enough that a part of the picture outweighs starting a thread.
size_t MinimumRows(size_t width, bool grey) {
    const size_t blocksPerRow = grey ? (width + 7) / 8 : (width + 15) / 16 * 6;
    return std::max<size_t>(1, 4096 / std::max<size_t>(1, blocksPerRow));
}

// Transforms MCU rows [begin, end) into `band` one after another and hands
// each to `visit(lastDc, row)`, the DC predictions of the `count` qualities
// taken first from the row before `begin`, as a scan of the whole picture
// has them there.
template <typename Visit>
void WalkRows(BandTransformer* band, const QualityTables* const* tables, size_t count, size_t begin, size_t end,
              const Visit& visit) {
    int32_t lastDc[kMostQualities][3] = {};
    if (begin > 0) {
        band->Transform(begin - 1);
        for (size_t q = 0; q < count; ++q) PredictionsAfter(*band, *tables[q], lastDc[q]);
    }
    for (size_t row = begin; row < end; ++row) {
        band->Transform(row);
        visit(lastDc, row);
    }
}

// Walks the picture's MCU rows in parts, each part on a thread of its own
// (WalkRows): every row is transformed once and handed to `visit(part,
// band, lastDc, row)` for the `count` qualities' tables.
template <typename Visit>
void WalkBands(const uint8_t* pixels, size_t width, size_t height, bool grey, const QualityTables* const* tables,
               size_t count, size_t rows, size_t minimumRows, const Visit& visit) {
    SplitAcrossThreads(rows, minimumRows, [&](size_t part, size_t begin, size_t end) {
        BandTransformer band(pixels, width, height, grey);
        WalkRows(&band, tables, count, begin, end, [&](int32_t (*lastDc)[3], size_t row) { visit(part, band, lastDc, row); });
    });
}

// The symbols a scan of the picture codes at each of `count` qualities'
// tables, into counts[0..count). One pass, on up to MeasureThreads() threads;
// the counts of the parts are added.
bool PictureSymbolCounts(const BITMAPINFOHEADER& header, const uint8_t* pixels, const QualityTables* const* tables,
                         int count, SymbolCounts* counts) {
    CountedShape shape;
    if (!CountedPicture(header, pixels, count, &shape)) return false;
    const size_t width = shape.width, height = shape.height, rows = shape.rows; const bool grey = shape.grey;
    try {
        const size_t minimumRows = MinimumRows(width, grey);
        const size_t n = static_cast<size_t>(count);
        std::vector<SymbolCounts> parts(PartsFor(rows, minimumRows) * n);
        WalkBands(pixels, width, height, grey, tables, n, rows, minimumRows,
                  [&](size_t part, const BandTransformer& band, int32_t (*lastDc)[3], size_t) {
                      for (size_t q = 0; q < n; ++q) CountBand(band, *tables[q], lastDc[q], &parts[part * n + q]);
                  });
        for (size_t q = 0; q < n; ++q) {
            counts[q] = SymbolCounts{};
            for (size_t part = 0; part < parts.size() / n; ++part) counts[q].Add(parts[part * n + q]);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The symbols a Huffman table of `sizes` lists (those with a code).
int ListedSymbols(const uint8_t* sizes, int symbolCount) {
    int listed = 0;
    for (int s = 0; s < symbolCount; ++s) listed += sizes[s] != 0;
    return listed;
}

// `standard` with Huffman tables made from `counts` (the luminance ones, and
// for colour the chrominance ones too); returns how many more symbols the
// made tables list than the standard ones (fewer when negative).
int MakeOptimizedTables(const QualityTables& standard, const SymbolCounts& counts, bool grey, QualityTables* made,
                        MadeHuffmanTables* listings) {
    *made = standard;
    *listings = MadeHuffmanTables{};
    int moreSymbols = 0;
    for (int t = 0; t < (grey ? 1 : 2); ++t) {
        ComponentTables& table = made->table[t];
        const HuffmanListing& dc = listings->dc[t] = OptimalHuffmanTable(counts.dc[t]);
        const HuffmanListing& ac = listings->ac[t] = OptimalHuffmanTable(counts.ac[t]);
        moreSymbols += dc.symbolCount + ac.symbolCount - ListedSymbols(table.dcSize, 17) - ListedSymbols(table.acSize, 256);
        MakeCodes(dc.bits, dc.symbols, table.dcCode, table.dcSize, 17);
        MakeCodes(ac.bits, ac.symbols, table.acCode, table.acSize, 256);
    }
    return moreSymbols;
}

// The bits the symbols of `counts` take with the codes of `tables`, their
// extra bits included: a DC symbol is followed by as many bits as its value,
// an AC symbol by as many as its low four bits say.
int64_t CodedBits(const QualityTables& tables, const SymbolCounts& counts, bool grey) {
    int64_t bits = 0;
    for (int t = 0; t < (grey ? 1 : 2); ++t) {
        for (int s = 0; s < 17; ++s) bits += counts.dc[t][s] * (tables.table[t].dcSize[s] + s);
        for (int s = 0; s < 256; ++s) bits += counts.ac[t][s] * (tables.table[t].acSize[s] + (s & 15));
    }
    return bits;
}

// The optimized file's size at each quality: exactly (a second pass counts
// the scan with the made tables, its stuffed bytes included) or, without
// `exact`, at least (the scan's bits in whole bytes, without stuffing).
bool CountOptimized(const BITMAPINFOHEADER& header, const uint8_t* pixels, const QualityTables* const* tables,
                    int count, bool exact, int64_t* bytes, int* tableBytes, MadeHuffmanTables* listings) {
    SymbolCounts counts[kMostQualities];
    QualityTables made[kMostQualities];
    const QualityTables* madeTables[kMostQualities] = {};
    if (!PictureSymbolCounts(header, pixels, tables, count, counts)) return false;
    const bool grey = header.biBitCount == 8;
    for (int q = 0; q < count; ++q) {
        tableBytes[q] = MakeOptimizedTables(*tables[q], counts[q], grey, &made[q], &listings[q]);
        madeTables[q] = &made[q];
        bytes[q] = (CodedBits(made[q], counts[q], grey) + 7) / 8;
    }
    return !exact || PictureEntropyBytes(header, pixels, madeTables, count, bytes);
}

bool CountBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const JpegCoding& coding, const int* qualities,
                int count, int32_t overhead, bool exact, int64_t* fileBytes, MadeHuffmanTables* made) {
    if (!CountableCoding(coding, header.biBitCount) || count < 1 || count > kMostQualities) return false;
    const QualityTables* tables[kMostQualities] = {};
    for (int q = 0; q < count; ++q) {
        tables[q] = CodingTables(qualities[q]);
        if (tables[q] == nullptr) return false;
    }
    int64_t bytes[kMostQualities] = {};
    int tableBytes[kMostQualities] = {};
    if (coding.optimize) {
        MadeHuffmanTables listings[kMostQualities];
        if (!CountOptimized(header, pixels, tables, count, exact, bytes, tableBytes, listings)) return false;
        if (made != nullptr) std::copy(listings, listings + count, made);
    } else if (!PictureEntropyBytes(header, pixels, tables, count, bytes)) {
        return false;
    }
    for (int q = 0; q < count; ++q) fileBytes[q] = bytes[q] + overhead + tableBytes[q];
    return true;
}

}  // namespace

bool CountableCoding(const JpegCoding& coding, uint16_t bitCount) {
    return !coding.progressive && (bitCount == 8 || coding.sampling == ChromaSampling::k2x2);
}

bool CountFileBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const JpegCoding& coding,
                    const int* qualities, int count, int32_t overhead, int64_t* fileBytes) {
    return CountBytes(header, pixels, coding, qualities, count, overhead, true, fileBytes, nullptr);
}

bool CountsAreExact(const JpegCoding& coding) { return !coding.optimize; }

bool CountFileBytesAtLeast(const BITMAPINFOHEADER& header, const uint8_t* pixels, const JpegCoding& coding,
                           const int* qualities, int count, int32_t overhead, int64_t* fileBytes,
                           MadeHuffmanTables* made) {
    return CountBytes(header, pixels, coding, qualities, count, overhead, false, fileBytes, made);
}

bool PictureEntropyBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const QualityTables* const* tables,
                         int count, int64_t* bytes) {
    CountedShape shape;
    if (!CountedPicture(header, pixels, count, &shape)) return false;
    const size_t width = shape.width, height = shape.height, rows = shape.rows; const bool grey = shape.grey;
    try {
        const size_t minimumRows = MinimumRows(width, grey);
        const size_t parts = PartsFor(rows, minimumRows);
        // Each part codes its rows into bits of its own, the DC predictions
        // taken from the row before it; the parts are then counted in order,
        // so the stuffing sees every byte where the whole scan puts it. (A
        // part holds at least 4096 blocks, so far more than the 8 bits
        // PartsBytes asks of it.)
        std::vector<PartBits> bits(parts * static_cast<size_t>(count));
        std::vector<ByteCounter> counters(static_cast<size_t>(count));
        WalkBands(pixels, width, height, grey, tables, static_cast<size_t>(count), rows, minimumRows,
                  [&](size_t part, const BandTransformer& band, int32_t (*lastDc)[3], size_t) {
                      for (int q = 0; q < count; ++q) {
                          if (parts == 1) {
                              CodeBand(band, *tables[q], lastDc[q], &counters[static_cast<size_t>(q)]);
                          } else {
                              CodeBand(band, *tables[q], lastDc[q], &bits[static_cast<size_t>(q) * parts + part]);
                          }
                      }
                  });
        for (PartBits& part : bits) part.Finish();
        for (int q = 0; q < count; ++q) {
            bytes[q] = parts == 1 ? counters[static_cast<size_t>(q)].Finish()
                                  : PartsBytes(bits.data() + static_cast<size_t>(q) * parts, parts);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool EstimatedEntropyBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const QualityTables* const* tables,
                           int count, size_t share, double* bytes) {
    CountedShape shape;
    if (!CountedPicture(header, pixels, count, &shape) || share == 0) return false;
    const size_t width = shape.width, height = shape.height, rows = shape.rows; const bool grey = shape.grey;
    // Groups of a few consecutive rows spread evenly over the picture, each
    // with the DC predictions of the row before it, as the whole scan has
    // them there.
    const size_t groups = std::min<size_t>(kEstimateGroups, rows);
    const size_t length = std::max<size_t>(1, rows / share / groups);
    try {
        const size_t n = static_cast<size_t>(count);
        std::vector<ByteCounter> counters(groups * n);
        SplitAcrossThreads(groups, 1, [&](size_t, size_t begin, size_t end) {
            BandTransformer band(pixels, width, height, grey);
            for (size_t g = begin; g < end; ++g) {
                const size_t first = g * rows / groups;
                WalkRows(&band, tables, n, first, std::min(rows, first + length), [&](int32_t (*lastDc)[3], size_t) {
                    for (size_t q = 0; q < n; ++q) CodeBand(band, *tables[q], lastDc[q], &counters[g * n + q]);
                });
            }
        });
        size_t counted = 0;
        for (size_t g = 0; g < groups; ++g) counted += std::min(rows, g * rows / groups + length) - g * rows / groups;
        for (size_t q = 0; q < n; ++q) {
            int64_t sum = 0;
            for (size_t g = 0; g < groups; ++g) sum += counters[g * n + q].Finish();
            bytes[q] = static_cast<double>(sum) * static_cast<double>(rows) / static_cast<double>(counted);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TransformRectangle(bool grey, const uint8_t* block, Plane planes[3], int16_t* out) {
    if (grey) {
        // A block's rows are stored bottom-up, 16 bytes each.
        for (int b = 0; b < 4; ++b) TransformBlock(block + (15 - (b / 2) * 8) * 16 + (b % 2) * 8, -16, out + b * 64);
        return;
    }
    ColourPlanes(block, 16, 16, planes);
    for (int b = 0; b < 4; ++b) {
        TransformBlock(planes[0].samples.data() + (b / 2) * 8 * 16 + (b % 2) * 8, 16, out + b * 64);
    }
    TransformBlock(planes[1].samples.data(), 8, out + 4 * 64);
    TransformBlock(planes[2].samples.data(), 8, out + 5 * 64);
}

int32_t TransformedRectangleBytes(bool grey, const int16_t* dct, const QualityTables& tables) {
    ByteCounter out;
    int32_t lastDc = 0;
    for (int b = 0; b < 4; ++b) lastDc = CodeBlock(dct + b * 64, tables.table[0], lastDc, &out);
    if (!grey) {
        CodeBlock(dct + 4 * 64, tables.table[1], 0, &out);
        CodeBlock(dct + 5 * 64, tables.table[1], 0, &out);
    }
    return static_cast<int32_t>(out.Finish());
}

bool TransformRectangles(uint16_t bitCount, const uint8_t* const* blocks, int32_t count,
                         TransformedRectangles* rectangles) {
    if ((bitCount != 8 && bitCount != 24) || count < 0) return false;
    rectangles->grey = bitCount == 8;
    rectangles->count = count;
    const size_t perRectangle = RectangleCoefficients(rectangles->grey);
    try {
        rectangles->dct.reset(new (std::nothrow) int16_t[perRectangle * static_cast<size_t>(count)]);
        if (!rectangles->dct) return false;
        SplitAcrossThreads(static_cast<size_t>(count), 256, [&](size_t, size_t begin, size_t end) {
            Plane planes[3];
            for (size_t i = begin; i < end; ++i) {
                TransformRectangle(rectangles->grey, blocks[i], planes, rectangles->dct.get() + perRectangle * i);
            }
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t RectangleEntropyBytes(const TransformedRectangles& rectangles, int32_t index, const QualityTables& tables) {
    const size_t perRectangle = RectangleCoefficients(rectangles.grey);
    return TransformedRectangleBytes(rectangles.grey, rectangles.dct.get() + perRectangle * static_cast<size_t>(index),
                                     tables);
}

void AllRectangleEntropyBytes(const TransformedRectangles& rectangles, const QualityTables& tables, int32_t* bytes) {
    SplitAcrossThreads(static_cast<size_t>(rectangles.count), 512, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            bytes[i] = RectangleEntropyBytes(rectangles, static_cast<int32_t>(i), tables);
        }
    });
}

}  // namespace tarnwell
