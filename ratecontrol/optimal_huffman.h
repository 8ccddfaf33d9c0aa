// Huffman tables made for the symbols a picture codes, as the JPEG
// standard's Annex K describes their making and the coder makes them for
// optimized files: code lengths by repeatedly joining the two least frequent
// nodes, one code point kept back so that no code is all ones, lengths over 16
// bits moved up the tree, symbols listed by length and then by value.
#pragma once

#include <cstdint>

namespace tarnwell {

// A Huffman table as a JPEG file's DHT segment lists it: bits[n] codes of n
// bits (n = 1 to 16, bits[0] unused), then the symbols in code order.
struct HuffmanListing {
    uint8_t bits[17] = {};
    uint8_t symbols[256] = {};
    int symbolCount = 0;
};

// The tables of an optimized file: the DC and AC tables of the luminance
// (and grey), then of the chrominance (none for grey: no symbols).
struct MadeHuffmanTables {
    HuffmanListing dc[2], ac[2];
};

// The table for symbols 0..255 occurring counts[s] times (symbols that do
// not occur get no code).
HuffmanListing OptimalHuffmanTable(const int64_t counts[256]);

}  // namespace tarnwell
