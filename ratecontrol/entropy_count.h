// The coder's Huffman coding of quantised blocks, counted rather than
// written: the bytes of the entropy-coded segment as the coder's bit writer
// emits them, a 0x00 after every 0xFF and the last byte padded with ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ratecontrol/block_quantise.h"
#include "ratecontrol/block_transform.h"

namespace tarnwell {

// Counts the bytes of the entropy-coded segment as the coder's bit writer
// emits them.
class ByteCounter {
public:
    void Put(uint32_t bits, int size) {
        buffer_ = (buffer_ << size) | bits;
        bits_ += size;
        if (bits_ >= 32) {
            bits_ -= 32;
            const uint32_t word = static_cast<uint32_t>(buffer_ >> bits_);
            bytes_ += 4;
            // A byte 0xFF among the four (rare) is followed by a stuffed 0x00.
            const uint32_t inverse = ~word;
            if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) != 0) {
                for (int shift = 0; shift < 32; shift += 8) bytes_ += ((word >> shift) & 0xFF) == 0xFF;
            }
        }
    }
    int64_t Finish() {
        const int pad = (8 - bits_ % 8) % 8;
        buffer_ = (buffer_ << pad) | ((1u << pad) - 1);  // the last byte is padded with ones
        bits_ += pad;
        while (bits_ >= 8) {
            bits_ -= 8;
            bytes_ += (static_cast<uint8_t>(buffer_ >> bits_) == 0xFF) ? 2 : 1;
        }
        return bytes_;
    }

private:
    uint64_t buffer_ = 0;
    int bits_ = 0;
    int64_t bytes_ = 0;
};

inline int BitLength(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// The bits of a part of the scan, counted without being kept: their number,
// and for each of the 8 positions a byte boundary may fall at, how many
// 0xFF bytes the part holds there. Once the parts before it are counted, the
// part's offset in the scan says which of the 8 is its own (PartsBytes):
// the scan's stuffed bytes are then counted as the coder writes them, and
// the parts can be counted on several threads in any order.
class alignas(64) PartBits {  // a cache line of its own: parts are counted on threads of their own
public:
    void Put(uint32_t bits, int size) {
        buffer_ = (buffer_ << size) | bits;
        bits_ += size;
        if (bits_ >= 32) {
            bits_ -= 32;
            Word(static_cast<uint32_t>(buffer_ >> bits_));
        }
    }
    // Counts the bits still held; call once, after the last Put.
    void Finish();

    int64_t length = 0;      // bits, once finished
    int64_t onesAt[8] = {};  // runs of 8 ones starting at bit i, i % 8 = k, wholly inside the part
    int leadingOnes = 0;     // ones the part starts with, at most 8
    int trailingOnes = 0;    // ones it ends with, at most 8

private:
    // A whole word: the runs of 8 ones that start in the word before it.
    void Word(uint32_t word) {
        if (words_ == 0) leadingOnes = std::min(8, LeadingOnes(word));
        if (words_ > 0) Runs((uint64_t{previous_} << 32) | word);
        previous_ = word;
        ++words_;
    }
    static int LeadingOnes(uint32_t x) { return ~x == 0 ? 32 : __builtin_clz(~x); }
    static int TrailingOnes(uint32_t x) { return ~x == 0 ? 32 : __builtin_ctz(~x); }
    // The runs of 8 ones in `x` (its top bit first) that start in its upper
    // half, a position of the part that is a multiple of 32; bits past the
    // part's end are zeros there, so no run reaches beyond it.
    void Runs(uint64_t x) {
        uint64_t y = x & (x << 1);
        y &= y << 2;
        y &= y << 4;  // bit k: bits k down to k - 7 are all ones
        const uint32_t starts = static_cast<uint32_t>(y >> 32);  // bit 31 - i: a run starts at i
        for (uint32_t left = starts; left != 0; left &= left - 1) ++onesAt[(31 - __builtin_ctz(left)) & 7];
    }

    uint64_t buffer_ = 0;
    int bits_ = 0;
    uint32_t previous_ = 0;
    int64_t words_ = 0;
};

// The bytes of a scan made of `parts` (each at least 8 bits long), in order:
// a 0x00 after each 0xFF byte, the last byte padded with ones.
int64_t PartsBytes(const PartBits* parts, size_t count);

// Codes one block after quantising it; returns its quantised DC.
template <typename Sink>
inline int32_t CodeBlock(const int16_t* dct, const ComponentTables& t, int32_t lastDc, Sink* out) {
    int16_t q[64];
    uint64_t nonzero = Quantise(dct, t, q) & ~uint64_t{1};
    const int32_t diff = q[0] - lastDc;
    const uint32_t magnitude = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    const int dcBits = BitLength(magnitude);
    const uint32_t dcValue = static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << dcBits) - 1);
    out->Put((static_cast<uint32_t>(t.dcCode[dcBits]) << dcBits) | dcValue, t.dcSize[dcBits] + dcBits);
    int previous = 0;
    while (nonzero) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = k - previous - 1;
        while (run > 15) {
            out->Put(t.acCode[0xF0], t.acSize[0xF0]);
            run -= 16;
        }
        const int32_t v = q[k];
        const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
        const int bits = BitLength(m);
        const uint32_t value = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << bits) - 1);
        const int symbol = (run << 4) + bits;
        out->Put((static_cast<uint32_t>(t.acCode[symbol]) << bits) | value, t.acSize[symbol] + bits);
        previous = k;
    }
    if (previous != 63) out->Put(t.acCode[0], t.acSize[0]);  // end of block
    return q[0];
}

// A block that only repeats the DC before it (the coder's padding blocks at
// the right and bottom edges of a colour picture whose side is not a
// multiple of 16): a zero difference and an end of block.
template <typename Sink>
inline void CodeDummyBlock(const ComponentTables& t, Sink* out) {
    out->Put(t.dcCode[0], t.dcSize[0]);
    out->Put(t.acCode[0], t.acSize[0]);
}

// How often each Huffman symbol occurs in a scan, by table (0 luminance and
// grey, 1 chrominance): what tables made for the picture are built from.
struct SymbolCounts {
    int64_t dc[2][256] = {};
    int64_t ac[2][256] = {};
    void Add(const SymbolCounts& other) {
        for (int t = 0; t < 2; ++t) {
            for (int s = 0; s < 256; ++s) {
                dc[t][s] += other.dc[t][s];
                ac[t][s] += other.ac[t][s];
            }
        }
    }
};

// Counts the symbols CodeBlock would code for one block into dc[] and ac[]
// (one table's); returns its quantised DC.
inline int32_t CountBlockSymbols(const int16_t* dct, const ComponentTables& t, int32_t lastDc, int64_t* dc,
                                 int64_t* ac) {
    int16_t q[64];
    uint64_t nonzero = Quantise(dct, t, q) & ~uint64_t{1};
    const int32_t diff = q[0] - lastDc;
    ++dc[BitLength(static_cast<uint32_t>(diff < 0 ? -diff : diff))];
    int previous = 0;
    while (nonzero) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        const int run = k - previous - 1;
        ac[0xF0] += run / 16;  // runs of 16 zeros
        const int32_t v = q[k];
        ++ac[((run % 16) << 4) + BitLength(static_cast<uint32_t>(v < 0 ? -v : v))];
        previous = k;
    }
    if (previous != 63) ++ac[0];  // end of block
    return q[0];
}

// Code lengths and codes of a Huffman table from its counts per length
// (bits[1..16]) and its symbols in code order; symbols from `symbolCount` on
// are left out.
void MakeCodes(const uint8_t bits[17], const uint8_t* symbols, uint16_t* codes, uint8_t* sizes, int symbolCount);

}  // namespace tarnwell
