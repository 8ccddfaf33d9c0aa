// Picks a percentage of a picture's 16x16 rectangles at random, each at most
// once, and copies each picked rectangle's pixels into a block of its own
// (all blocks in one buffer of the picture).
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/random.h"
#include "ratecontrol/sampler.h"

namespace tarnwell {

int32_t RectangleCount(int samplePercent, int32_t columns, int32_t rows) {
    const double cells = static_cast<double>(columns) * static_cast<double>(rows);
    return static_cast<int32_t>((samplePercent * 0.01) * cells);
}

int32_t RectangleCount(int samplePercent, int32_t side) { return RectangleCount(samplePercent, side, side); }

namespace {

// `n` samples at (0, 0), without blocks yet; false when memory runs out.
bool AllocateSamples(int32_t n, std::vector<RectSample>* drawn) {
    try {
        drawn->resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The candidates still in the list, as a Fenwick tree over their positions:
// slot i counts the candidates left among the positions (i - lowbit(i), i].
// Finding the j-th one left and taking it out cost O(log n) each, where
// moving the ones behind it down a place cost O(n).
class CandidateList {
public:
    bool Fill(int32_t n) {
        try {
            tree_.resize(static_cast<size_t>(n) + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t i = 1; i < tree_.size(); ++i) tree_[i] = static_cast<int32_t>(LowBit(i));  // all present
        left_ = n;
        top_ = 1;
        while (top_ <= static_cast<size_t>(n) / 2) top_ *= 2;
        return true;
    }

    int32_t Left() const { return left_; }

    // Takes the candidate at place `j` (0 <= j < Left()) of the list and
    // returns its position in the full grid.
    int32_t Take(int32_t j) {
        const size_t n = tree_.size() - 1;
        size_t position = 0;  // the last slot whose prefix holds no more than j candidates
        for (size_t step = top_; step > 0; step /= 2) {
            const size_t next = position + step;
            if (next <= n && tree_[next] <= j) {
                position = next;
                j -= tree_[next];
            }
        }
        for (size_t i = position + 1; i <= n; i += LowBit(i)) --tree_[i];
        --left_;
        return static_cast<int32_t>(position);
    }

private:
    static size_t LowBit(size_t i) { return i & (~i + 1); }

    std::vector<int32_t> tree_;
    int32_t left_ = 0;
    size_t top_ = 1;
};

constexpr int32_t kSingleDrawReach = RandomGenerator::kMaxDraw + 1;

// A draw that can reach any of `left` candidates: one draw of the generator
// while it reaches them all, else two of its 15-bit draws as one 30-bit draw.
int32_t DrawFor(int32_t left, RandomGenerator& generator) {
    if (left <= kSingleDrawReach) return generator.Draw();
    const int32_t high = generator.Draw();
    return (high << 15) | generator.Draw();
}

// Gives the samples their positions, seeded from the clock at every sampling.
bool DrawPositions(int32_t columns, int32_t rows, std::vector<RectSample>* drawn) {
    std::vector<int32_t> taken;
    const int32_t n = static_cast<int32_t>(drawn->size());
    if (!DrawGridCandidates(columns, rows, n, static_cast<uint32_t>(SeedClockSeconds()), &taken)) return false;
    for (int32_t i = 0; i < n; ++i) {
        RectSample& sample = (*drawn)[static_cast<size_t>(i)];
        sample.column = taken[static_cast<size_t>(i)] / rows;
        sample.row = taken[static_cast<size_t>(i)] % rows;
    }
    return true;
}

// Copies 16 rows of `rowBytes` bytes, `stride` apart in the picture, one
// after the other into `block`.
template <size_t rowBytes>
void CopyRows(const uint8_t* source, size_t stride, uint8_t* block) {
    for (size_t k = 0; k < 16; ++k) std::memcpy(block + k * rowBytes, source + k * stride, rowBytes);
}

// Puts `sample`'s rectangle into `block` as a bottom-up 16x16 bitmap: block
// row k is stored row 16 x row + k of the picture. The 16 rows are the whole
// block (SampleBlockBytes), so every byte of it is written.
void FillBlock(const uint8_t* pixels, int32_t width, int32_t bytesPerPixel, uint8_t* block, RectSample* sample) {
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    sample->block.data = block;
    const size_t first = 16 * static_cast<size_t>(sample->row) * static_cast<size_t>(width) +
                         16 * static_cast<size_t>(sample->column);
    const uint8_t* source = pixels + first * static_cast<size_t>(bytesPerPixel);
    switch (bytesPerPixel) {  // copies of a fixed length are made inline
        case 1: CopyRows<16>(source, stride, block); break;
        case 2: CopyRows<32>(source, stride, block); break;
        default: CopyRows<48>(source, stride, block); break;
    }
}

// Gives each sample a block holding its rectangle (FillBlock). Blocks
// are made and filled in the order the picture stores the rectangles, not
// the order drawn, so that both the picture's rows and the fresh block are
// read and written through the cache. All blocks live in `blocks`, one
// buffer, in that same order, filled in consecutive parts on the
// measurement's threads: the fresh pages of megabytes of blocks are then
// taken on several cores. False when memory runs out.
bool FillBlocks(const uint8_t* pixels, int32_t width, int32_t bytesPerPixel, int32_t rows,
                std::vector<RectSample>* drawn, std::unique_ptr<uint8_t[]>* blocks) {
    std::vector<RectSample*> byRow;
    std::vector<size_t> rowStart;
    try {
        byRow.resize(drawn->size());
        rowStart.resize(static_cast<size_t>(rows) + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t blockBytes = SampleBlockBytes(bytesPerPixel);
    blocks->reset(new (std::nothrow) uint8_t[drawn->size() * blockBytes]);
    if (!*blocks) return false;
    uint8_t* const first = blocks->get();
    // A counting sort by rectangle row.
    for (const RectSample& sample : *drawn) ++rowStart[static_cast<size_t>(sample.row) + 1];
    for (size_t r = 1; r < rowStart.size(); ++r) rowStart[r] += rowStart[r - 1];
    for (RectSample& sample : *drawn) byRow[rowStart[static_cast<size_t>(sample.row)]++] = &sample;
    SplitAcrossThreads(byRow.size(), 1024, [&](size_t, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            FillBlock(pixels, width, bytesPerPixel, first + k * blockBytes, byRow[k]);
        }
    });
    return true;
}

}  // namespace

bool DrawCandidates(int32_t side, int32_t count, uint32_t seed, std::vector<int32_t>* taken) {
    return DrawGridCandidates(side, side, count, seed, taken);
}

bool DrawGridCandidates(int32_t columns, int32_t rows, int32_t count, uint32_t seed, std::vector<int32_t>* taken) {
    taken->clear();
    const int64_t cells = int64_t{columns} * int64_t{rows};
    if (columns < 0 || rows < 0 || cells > INT32_MAX || count < 0 || count > cells) return false;  // never so for a loaded picture
    CandidateList candidates;
    if (!candidates.Fill(static_cast<int32_t>(cells))) return false;
    try {
        taken->reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    RandomGenerator generator(seed);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t left = candidates.Left();
        taken->push_back(candidates.Take(DrawFor(left, generator) % left));
    }
    return true;
}

void Picture::SampleRectangles(int samplePercent) {
    samples.clear();
    sampleBlocks.reset();
    sampleCount = 0;

    sampleHeader = infoHeader;
    sampleHeader.biWidth = 16;
    sampleHeader.biHeight = 16;
    sampleHeader.biSizeImage = static_cast<uint32_t>(bytesPerPixel * 256);

    // The grid of whole 16x16 rectangles; the edges that do not fill one stay out.
    const bool loaded = pixels != nullptr && bytesPerPixel > 0;
    const int32_t columns = loaded ? infoHeader.biWidth / 16 : 0, rows = loaded ? infoHeader.biHeight / 16 : 0;
    const int32_t n = RectangleCount(samplePercent, columns, rows);
    if (n < 0) return;  // the percentage is never below 1; nothing to draw all the same
    std::vector<RectSample> drawn;
    std::unique_ptr<uint8_t[]> blocks;
    // Without memory the picture keeps no samples; what was made goes with `drawn` and `blocks`.
    if (!AllocateSamples(n, &drawn) || !DrawPositions(columns, rows, &drawn) ||
        !FillBlocks(pixels.get(), infoHeader.biWidth, bytesPerPixel, rows, &drawn, &blocks)) {
        return;
    }
    samples = std::move(drawn);
    sampleBlocks = std::move(blocks);
    sampleCount = n;
}

}  // namespace tarnwell
