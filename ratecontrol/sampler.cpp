// Picks a percentage of a picture's 16x16 rectangles at random, each at most
// once, and copies each picked rectangle's pixels into a block of its own.
#include <cstring>
#include <new>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/random.h"

namespace tarnwell {

int32_t RectangleCount(int samplePercent, int32_t side) {
    const double cells = static_cast<double>(side) * static_cast<double>(side);
    return static_cast<int32_t>((samplePercent * 0.01) * cells);
}

void Picture::SampleRectangles(int samplePercent) {
    samples.clear();
    sampleCount = 0;

    sampleHeader = infoHeader;
    sampleHeader.biWidth = 16;
    sampleHeader.biHeight = 16;
    sampleHeader.biSizeImage = static_cast<uint32_t>(bytesPerPixel * 256);

    const int32_t s = infoHeader.biHeight / 16;
    const int32_t n = RectangleCount(samplePercent, s);

    std::vector<RectSample> drawn;
    drawn.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i) {
        RectSample sample;
        sample.block.reset(new (std::nothrow) uint8_t[kSampleBlockBytes]());
        if (!sample.block) return;  // the blocks made so far go with `drawn`
        drawn.push_back(std::move(sample));
    }

    // Candidates run up the first column of rectangles, then up the second...
    std::vector<int32_t> candidates;
    candidates.reserve(static_cast<size_t>(s) * static_cast<size_t>(s));
    for (int32_t column = 0; column < s; ++column) {
        for (int32_t row = 0; row < s; ++row) candidates.push_back(column * s + row);
    }

    RandomGenerator generator(static_cast<uint32_t>(SeedClockSeconds()));
    for (int32_t i = 0; i < n; ++i) {
        const size_t j = static_cast<size_t>(generator.Draw()) % candidates.size();
        drawn[static_cast<size_t>(i)].column = candidates[j] / s;
        drawn[static_cast<size_t>(i)].row = candidates[j] % s;
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
    }

    const size_t rowBytes = 16 * static_cast<size_t>(bytesPerPixel);
    const size_t stride = static_cast<size_t>(infoHeader.biWidth) * static_cast<size_t>(bytesPerPixel);
    for (RectSample& sample : drawn) {
        const uint8_t* source = pixels.get() + (16 * static_cast<size_t>(sample.row) * static_cast<size_t>(infoHeader.biWidth) +
                                                16 * static_cast<size_t>(sample.column)) * static_cast<size_t>(bytesPerPixel);
        for (size_t k = 0; k < 16; ++k) std::memcpy(sample.block.get() + k * rowBytes, source + k * stride, rowBytes);
    }

    samples = std::move(drawn);
    sampleCount = n;
}

}  // namespace tarnwell
