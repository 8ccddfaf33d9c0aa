/*
 * Checks a JPEG coder that works in memory: the entropy-coded bytes of 16 x 16 rectangles must not
 * depend on which entry point coded them. Rectangles sampled from corpus pictures, joined by flat
 * and noise blocks, go through the abbreviated stream, the whole file, the plain byte count and
 * the stacked measurement, and the results are compared with each other. The coder is kept per
 * thread and reused, so a test that wants a new one releases it first, and the order of calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/random.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/seed_clock.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

std::vector<uint8_t> Block(uint8_t value) { return std::vector<uint8_t>(kSampleBlockBytes, value); }

// The standard fixes the output of std::mt19937, so a seed names the same block on every build.
// Only the lowest bit of each draw is used, to pick 0 or 255.
std::vector<uint8_t> NoiseBlock(uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> block(kSampleBlockBytes);
    for (uint8_t& b : block) b = generator() & 1 ? 255 : 0;  // the widest swings: the most bytes
    return block;
}

// Rectangles of real photographs: the blocks of a corpus picture sampled at
// `percent`, plus flat and noise blocks for the extremes.
struct RectangleSet {
    BITMAPINFOHEADER header;
    std::vector<std::vector<uint8_t>> blocks;
};

RectangleSet CorpusRectangles(const std::string& name, int percent) {
    // The sampler seeds its draw from this clock, so pinning it makes a corpus picture give the
    // same rectangles on every run.
    const ScopedSeedClock clock(42);
    FakeDisplay display;
    const std::string path = CorpusFile(name);
    Picture picture(path.c_str(), percent, display);
    picture.WaitForWorker();
    RectangleSet set{picture.sampleHeader, {}};
    const size_t blockBytes = SampleBlockBytes(picture.bytesPerPixel);
    // The bytes are copied because the picture, which owns its sample blocks, is destroyed when
    // this function returns.
    for (const RectSample& sample : picture.samples) set.blocks.emplace_back(sample.block.get(), sample.block.get() + blockBytes);
    for (uint8_t v : {0, 128, 255}) set.blocks.push_back(Block(v));
    // Noise goes in last, so blocks.back() is a noise block, which the stacked test relies on.
    // With the three flat blocks, a set holds at least five blocks even if the sample is empty.
    for (uint32_t seed : {1u, 2u}) set.blocks.push_back(NoiseBlock(seed));
    return set;
}

// The abbreviated stream as a coder made for this call codes it.
int32_t FreshStream(const BITMAPINFOHEADER& header, const uint8_t* block, int quality, std::vector<uint8_t>* stream) {
    ReleaseThreadCoder();
    return EncodeAbbreviatedStream(header, block, quality, stream);
}

// The entropy-coded data of a stream or file: after the SOS header, before EOI.
std::vector<uint8_t> ScanData(const std::vector<uint8_t>& jpeg) { return ReadJpegLayout(jpeg).scan; }

TEST(MemoryStream, CodesARectangleExactlyAsItsWholeFile) {
    const RectangleSet sets[] = {CorpusRectangles("moon_512_g8.bmp", 2), CorpusRectangles("astronaut_200_c24.bmp", 10)};
    std::vector<uint8_t> stream, file;
    for (const RectangleSet& set : sets) {
        SCOPED_TRACE(testing::Message() << set.header.biBitCount << "-bit");
        for (const std::vector<uint8_t>& block : set.blocks) {
            for (int q = 10; q <= 100; q += 10) {
                ASSERT_GT(FreshStream(set.header, block.data(), q, &stream), 0);
                ASSERT_GT(EncodeBitmapToBuffer(set.header, block.data(), q, &file), 0);
                const std::vector<uint8_t> scan = ScanData(stream);
                // Only the scans are compared, because the whole file also carries tables that the
                // abbreviated stream leaves out.
                ASSERT_EQ(scan, ScanData(file)) << "quality " << q;
                EXPECT_EQ(EncodeBitmap(set.header, block.data(), q), static_cast<int32_t>(scan.size()));
            }
        }
    }
}

TEST(MemoryStream, IsAnImageWithoutTablesAndItsCountExcludesTheFixedPart) {
    struct Case {
        uint16_t bits;
        int fixedPart;
        size_t sofLength, sosLength;
    };
    // The fixed part is SOI, the SOF and SOS segments with their markers, and EOI. For 8 bits that
    // is 2 + (2 + 11) + (2 + 8) + 2 = 27 bytes, for 24 bits 2 + (2 + 17) + (2 + 12) + 2 = 37.
    const Case cases[] = {{8, 27, 11, 8}, {24, 37, 17, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit");
        const BITMAPINFOHEADER header = SquareHeader(16, c.bits);
        for (uint32_t seed : {3u, 4u}) {
            const std::vector<uint8_t> block = NoiseBlock(seed);
            std::vector<uint8_t> stream;
            const int32_t length = FreshStream(header, block.data(), 75, &stream);
            ASSERT_EQ(length, static_cast<int32_t>(stream.size()));
            ASSERT_GE(stream.size(), 4u);
            EXPECT_EQ(stream[0], 0xFF);
            EXPECT_EQ(stream[1], 0xD8);
            const JpegLayout layout = ReadJpegLayout(stream);
            EXPECT_TRUE(layout.valid);
            EXPECT_EQ(layout.markers, (std::vector<int>{0xC0, 0xDA, 0xD9}));  // no APP0, DQT or DHT
            // Bytes 0 to 3 are the SOI and SOF markers, so the big-endian SOF length is at 4 and
            // 5. It counts its own two bytes, so the SOS marker starts at 4 + sofLength and its
            // length two bytes later: at 17 and 18 for a length of 11.
            EXPECT_EQ((size_t{stream[4]} << 8 | stream[5]), c.sofLength);
            EXPECT_EQ((size_t{stream[4 + 2 + c.sofLength]} << 8 | stream[5 + 2 + c.sofLength]), c.sosLength);
            EXPECT_EQ(stream[stream.size() - 2], 0xFF);
            EXPECT_EQ(stream.back(), 0xD9);
            EXPECT_EQ(EncodeBitmap(header, block.data(), 75), length - c.fixedPart);
        }
    }
}

// Grey 128 becomes 0 after the level shift, so every coefficient is zero whatever the
// quantization. Each of the four 8 x 8 blocks then takes 2 bits for a zero DC difference and 4 for
// end of block: 4 * 6 = 24 bits, or 3 bytes.
TEST(MemoryStream, FlatGreyRectangleCodesToThreeBytesAtEveryQuality) {
    const std::vector<uint8_t> block = Block(128);
    const uint8_t* blocks[] = {block.data()};
    for (int q = 0; q <= 100; ++q) {
        EXPECT_EQ(EncodeBitmap(SquareHeader(16, 8), block.data(), q), 3) << "quality " << q;
        int32_t measured = 0;
        ASSERT_TRUE(MeasureRectangles(SquareHeader(16, 8), blocks, 1, q, &measured));
        EXPECT_EQ(measured, 3) << "quality " << q;
    }
}

TEST(MemoryStream, RefusesOtherBitCountsAndShapes) {
    const std::vector<uint8_t> block = Block(7);
    const uint8_t* blocks[] = {block.data()};
    int32_t result = 0;
    for (uint16_t bits : {1, 4, 16, 32}) {
        EXPECT_EQ(EncodeBitmap(SquareHeader(16, bits), block.data(), 50), -1) << bits;
        EXPECT_FALSE(MeasureRectangles(SquareHeader(16, bits), blocks, 1, 50, &result)) << bits;
    }
    // Eight bits are accepted, so here the width alone must cause the refusal.
    BITMAPINFOHEADER wide = SquareHeader(16, 8);
    wide.biWidth = 32;
    EXPECT_FALSE(MeasureRectangles(wide, blocks, 1, 50, &result));
}

// The reused coder of this thread must code exactly as a new one does, also
// right after it coded other bit counts, whole files or stacked rectangles.
TEST(ThreadCoder, CodesRealRectanglesExactlyAsAFreshCoder) {
    const RectangleSet sets[] = {CorpusRectangles("camera_512_g8.bmp", 5), CorpusRectangles("astronaut_512_c24.bmp", 5)};
    const RectangleSet& other = sets[1];
    std::vector<uint8_t> fresh, reused, file;
    for (const RectangleSet& set : sets) {
        SCOPED_TRACE(testing::Message() << set.header.biBitCount << "-bit");
        for (int q = 10; q <= 100; q += 10) {
            for (size_t i = 0; i < set.blocks.size(); ++i) {
                // Leave the coder in another state first.
                const RectangleSet& dirt = i % 2 ? other : sets[0];
                // The two sets may differ in size; the modulo keeps the index inside the set that
                // is borrowed from.
                const uint8_t* dirty[] = {dirt.blocks[i % dirt.blocks.size()].data()};
                int32_t ignored = 0;
                // The bit count alternates with i % 2 and the kind of call with i % 3, so six
                // rectangles in a row go through all six combinations. For example, i = 3 stacks a
                // 24-bit rectangle and i = 4 codes an 8-bit one as a whole file.
                if (i % 3 == 0) MeasureRectangles(dirt.header, dirty, 1, 110 - q, &ignored);
                if (i % 3 == 1) EncodeBitmapToBuffer(dirt.header, dirty[0], 5 + q / 2, &file);
                if (i % 3 == 2) EncodeAbbreviatedStream(dirt.header, dirty[0], 100 - q, &reused);

                const uint8_t* block = set.blocks[i].data();
                // The reused coder must go first: FreshStream releases the thread's coder, so in
                // the other order both streams would come from a newly made one.
                ASSERT_GT(EncodeAbbreviatedStream(set.header, block, q, &reused), 0);
                ASSERT_GT(FreshStream(set.header, block, q, &fresh), 0);
                ASSERT_EQ(reused, fresh) << "rectangle " << i << " quality " << q;
            }
        }
    }
}

// Rectangles coded together, stacked with restart markers, count exactly what
// one EncodeBitmap call each counts, across more than one run of the coder.
TEST(MeasureRectangles, CountsEqualOneCallEach) {
    // The filling loop below indexes blocks 0 to 6, so a set needs at least two sampled rectangles
    // besides its five extremes.
    const RectangleSet sets[] = {CorpusRectangles("camera_512_g8.bmp", 100), CorpusRectangles("coffee_400_c24.bmp", 100)};
    for (const RectangleSet& set : sets) {
        SCOPED_TRACE(testing::Message() << set.header.biBitCount << "-bit");
        std::vector<const uint8_t*> blocks;
        for (const auto& block : set.blocks) blocks.push_back(block.data());
        // Noise first and last, and enough rectangles for two runs.
        blocks.insert(blocks.begin(), set.blocks.back().data());
        while (blocks.size() <= static_cast<size_t>(kRectanglesPerRun)) blocks.push_back(set.blocks[blocks.size() % 7].data());
        // The loop stops at kRectanglesPerRun + 1 or more, so with this block the count is at
        // least two beyond one run.
        blocks.push_back(set.blocks.back().data());
        const int32_t count = static_cast<int32_t>(blocks.size());
        std::vector<int32_t> measured(blocks.size());
        for (int q : {0, 1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}) {
            // A failure ends the test here, since measured would still hold the counts of the
            // previous quality.
            ASSERT_TRUE(MeasureRectangles(set.header, blocks.data(), count, q, measured.data())) << "quality " << q;
            for (size_t i = 0; i < blocks.size(); ++i) {
                ASSERT_EQ(measured[i], EncodeBitmap(set.header, blocks[i], q)) << "rectangle " << i << " quality " << q;
            }
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
