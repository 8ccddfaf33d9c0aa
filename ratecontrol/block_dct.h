// The coder's forward transform of one 8x8 block: the accurate integer DCT
// (13-bit constants, 2 bits kept after the first pass), on SSE2 where the
// build has it, with the same integers as the plain version.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwell {

// Position in natural order of each zigzag index.
extern const int kZigzagToNatural[64];

// Transforms the 8x8 block whose top left sample is at `samples` (rows
// `stride` apart) into 64 zigzag-ordered outputs.
void TransformBlock(const uint8_t* samples, ptrdiff_t stride, int16_t* out);

}  // namespace tarnwell
