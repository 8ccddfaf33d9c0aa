// Annex K.2 and K.3 of the JPEG standard: the code lengths of a Huffman code
// for given frequencies (figure K.1), the number of codes of each length
// (K.2), lengths limited to 16 bits (K.3) and the symbols sorted by length
// (K.4). Where the figures leave a choice, the coder's is taken: of equal
// frequencies the larger symbol is joined first.
#include "ratecontrol/optimal_huffman.h"

#include <array>

namespace tarnwell {

namespace {

constexpr int kPoints = 257;  // symbols 0..255 and the reserved point 256
constexpr int kLongest = 16;
// Code lengths the joining can reach: at most one per node joined.
constexpr int kMostLengths = kPoints + 1;

// The nonzero entry of `freq` of least value, the larger index among equals,
// `skip` left out; -1 when there is none.
int LeastFrequent(const std::array<int64_t, kPoints>& freq, int skip) {
    int found = -1;
    for (int i = 0; i < kPoints; ++i) {
        if (i != skip && freq[i] > 0 && (found < 0 || freq[i] <= freq[found])) {
            found = i;
        }
    }
    return found;
}

// Figure K.1: the code length of every point, from joining the two least
// frequent nodes until one is left. A node is a chain of points (`next`);
// joining makes every point of both chains one bit longer.
std::array<int, kPoints> CodeLengths(std::array<int64_t, kPoints> freq) {
    std::array<int, kPoints> length{};
    std::array<int, kPoints> next;
    next.fill(-1);
    for (;;) {
        int v1 = LeastFrequent(freq, -1);
        int v2 = LeastFrequent(freq, v1);
        if (v2 < 0) break;
        freq[v1] += freq[v2];
        freq[v2] = 0;
        ++length[v1];
        while (next[v1] >= 0) {
            v1 = next[v1];
            ++length[v1];
        }
        next[v1] = v2;  // v2's chain hangs after v1's
        ++length[v2];
        while (next[v2] >= 0) {
            v2 = next[v2];
            ++length[v2];
        }
    }
    return length;
}

}  // namespace

HuffmanListing OptimalHuffmanTable(const int64_t counts[256]) {
    std::array<int64_t, kPoints> freq{};
    for (int s = 0; s < 256; ++s) freq[s] = counts[s] > 0 ? counts[s] : 0;
    freq[256] = 1;  // the reserved point takes the last code of the longest length: no code is all ones
    const std::array<int, kPoints> length = CodeLengths(freq);
    // K.2: codes per length.
    std::array<int, kMostLengths> perLength{};
    int longest = 0;
    for (int i = 0; i < kPoints; ++i) {
        if (length[i] == 0) continue;
        ++perLength[length[i]];
        if (length[i] > longest) longest = length[i];
    }
    // K.3: a pair of codes longer than 16 bits becomes one code a bit
    // shorter, and a shorter code is split into two to make room for it.
    for (int i = longest; i > kLongest; --i) {
        while (perLength[i] > 0) {
            int j = i - 2;
            while (perLength[j] == 0) --j;
            perLength[i] -= 2;
            ++perLength[i - 1];
            perLength[j + 1] += 2;
            --perLength[j];
        }
    }
    // The reserved point leaves the longest length it has.
    int last = kLongest;
    while (last > 0 && perLength[last] == 0) --last;
    if (last > 0) --perLength[last];
    HuffmanListing listing;
    for (int n = 1; n <= kLongest; ++n) listing.bits[n] = static_cast<uint8_t>(perLength[n]);
    // K.4: the symbols by their code length before the limit, then by value;
    // the limit keeps that order.
    for (int n = 1; n <= longest; ++n) {
        for (int s = 0; s < 256; ++s) {
            if (length[s] == n) listing.symbols[listing.symbolCount++] = static_cast<uint8_t>(s);
        }
    }
    return listing;
}

}  // namespace tarnwell
