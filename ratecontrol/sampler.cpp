// Picks a percentage of a picture's 16x16 rectangles at random, each at most
// once, and copies each picked rectangle's pixels into a block of its own.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/random.h"

namespace tarnwell {

int32_t RectangleCount(int samplePercent, int32_t side) {
    const double cells = static_cast<double>(side) * static_cast<double>(side);
    return static_cast<int32_t>((samplePercent * 0.01) * cells);
}

namespace {

// `n` samples at (0, 0), each with a zeroed block in `blocks`, one buffer for
// all; false when memory runs out.
bool AllocateSamples(int32_t n, std::vector<RectSample>* drawn, std::unique_ptr<uint8_t[]>* blocks) {
    try {
        drawn->resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    blocks->reset(new (std::nothrow) uint8_t[static_cast<size_t>(n) * kSampleBlockBytes]());
    if (!*blocks) return false;
    for (size_t k = 0; k < drawn->size(); ++k) (*drawn)[k].block.data = blocks->get() + k * kSampleBlockBytes;
    return true;
}

// Gives the samples their positions: candidate k of the s x s grid is
// (k / s, k mod s), so the list runs up the first column of rectangles, then
// up the second; each draw takes the candidate at (draw mod candidates left)
// and removes it, the ones behind it moving down a place.
bool DrawPositions(int32_t s, std::vector<RectSample>* drawn) {
    std::vector<int32_t> candidates;
    try {
        candidates.resize(static_cast<size_t>(s) * static_cast<size_t>(s));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t k = 0; k < candidates.size(); ++k) candidates[k] = static_cast<int32_t>(k);
    RandomGenerator generator(static_cast<uint32_t>(SeedClockSeconds()));  // seeded at every sampling
    for (RectSample& sample : *drawn) {
        const size_t j = static_cast<size_t>(generator.Draw()) % candidates.size();
        sample.column = candidates[j] / s;
        sample.row = candidates[j] % s;
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
    }
    return true;
}

// Copies each rectangle into its block as a bottom-up 16x16 bitmap: block row
// k is stored row 16 x row + k of the picture.
void CopyBlocks(const uint8_t* pixels, int32_t width, int32_t bytesPerPixel, std::vector<RectSample>* drawn) {
    const size_t rowBytes = 16 * static_cast<size_t>(bytesPerPixel);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    for (RectSample& sample : *drawn) {
        const size_t first = 16 * static_cast<size_t>(sample.row) * static_cast<size_t>(width) + 16 * static_cast<size_t>(sample.column);
        const uint8_t* source = pixels + first * static_cast<size_t>(bytesPerPixel);
        for (size_t k = 0; k < 16; ++k) std::memcpy(sample.block.get() + k * rowBytes, source + k * stride, rowBytes);
    }
}

}  // namespace

void Picture::SampleRectangles(int samplePercent) {
    samples.clear();
    sampleBlocks.reset();
    sampleCount = 0;

    sampleHeader = infoHeader;
    sampleHeader.biWidth = 16;
    sampleHeader.biHeight = 16;
    sampleHeader.biSizeImage = static_cast<uint32_t>(bytesPerPixel * 256);

    const int32_t s = pixels != nullptr && bytesPerPixel > 0 ? infoHeader.biHeight / 16 : 0;
    const int32_t n = RectangleCount(samplePercent, s);
    std::vector<RectSample> drawn;
    std::unique_ptr<uint8_t[]> blocks;
    // Without memory the picture keeps no samples; what was made goes with `drawn` and `blocks`.
    if (!AllocateSamples(n, &drawn, &blocks) || !DrawPositions(s, &drawn)) return;
    CopyBlocks(pixels.get(), infoHeader.biWidth, bytesPerPixel, &drawn);
    samples = std::move(drawn);
    sampleBlocks = std::move(blocks);
    sampleCount = n;
}

}  // namespace tarnwell
