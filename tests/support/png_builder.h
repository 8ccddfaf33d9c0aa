// Builds PNG files in memory for tests: chunks with their CRCs, and zlib
// data from raw rows.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwell::test {

using PngBytes = std::vector<uint8_t>;

// Appends a chunk of `type` holding `body`, with its length and CRC.
void PngChunk(PngBytes& png, const char* type, const PngBytes& body);

// `raw` compressed as zlib data, at the highest level.
PngBytes Deflated(const PngBytes& raw);

// `raw` and then `zeros` zero bytes compressed as one zlib stream, a piece
// at a time (a few MB of data that inflate to gigabytes take no more).
PngBytes DeflatedThenZeros(const PngBytes& raw, uint64_t zeros);

// `png` with the CRC of its first `type` chunk spoiled (its last byte changed).
PngBytes SpoilChunkCrc(PngBytes png, const char* type);

// A PNG of the given header whose IDAT holds `data` (already deflated), with
// `extra` chunks (type, body) between the header and the data.
PngBytes BuildPng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, const PngBytes& data,
                  const std::vector<std::pair<const char*, PngBytes>>& extra = {}, bool interlaced = false);

}  // namespace tarnwell::test
