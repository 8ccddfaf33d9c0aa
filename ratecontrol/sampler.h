// Which rectangles a sampling takes: the draw over the candidates of a grid,
// apart from the pixel copying so that it can be checked and measured on its
// own.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnwell {

// The share of a picture's 16x16 rectangles that a sampling takes, in percent:
// the window's Options dialog and the tool's --sample-percent take 1 to 100
// and start at 15.
constexpr int kSamplePercentMin = 1;
constexpr int kSamplePercentMax = 100;
constexpr int kDefaultSamplePercent = 15;

// Draws `count` different candidates of an s x s grid (count <= s * s) with
// the generator seeded by `seed`, in the order drawn, into `taken`.
// Candidate k is the rectangle (column k / s, row k mod s): the list runs up
// the first column of rectangles, then up the second, and so on. Each draw
// takes the candidate at (draw mod candidates left) in list order, and the
// taken one leaves the list. While more than 32768 candidates are left, two
// draws of the generator make one 30-bit draw, so that every candidate can
// be reached; with 32768 or fewer left a draw is a single one. False when
// memory runs out.
bool DrawCandidates(int32_t side, int32_t count, uint32_t seed, std::vector<int32_t>* taken);

// The same over a grid of `columns` x `rows` rectangles: candidate k is
// (column k / rows, row k mod rows), so a square grid draws as above.
bool DrawGridCandidates(int32_t columns, int32_t rows, int32_t count, uint32_t seed, std::vector<int32_t>* taken);

}  // namespace tarnwell
