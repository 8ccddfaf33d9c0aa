// ParseBitmapHeader on the first bytes of a file: the stored fields and the
// tool's reading from however many bytes a caller holds.
#include "picture/bitmap_parsed_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

// An OS/2 1.x file of `width` x `height` at 8 bits: the 12-byte header, a
// palette of 3-byte entries, bottom-up rows.
Bytes Os2Bitmap(uint16_t width, uint16_t height) {
    const uint32_t stride = (width + 3u) / 4u * 4u, offBits = 14 + 12 + 256 * 3;
    Bytes b(offBits + stride * height, 0x33);
    const auto put = [&b](size_t at, uint32_t v, int n) {
        for (int k = 0; k < n; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, offBits, 4);
    put(14, 12, 4);
    put(18, width, 2);
    put(20, height, 2);
    put(22, 1, 2);
    put(24, 8, 2);
    return b;
}

// Regression guard: a caller that holds only the first bytes of a file (the
// window reads 54) must get them read and nothing past them, the rest as
// zero, while the decoded fields that lie inside them stay those of the whole.
TEST(ParseBitmapHeader, ReadsOnlyTheBytesItIsGiven) {
    const Bytes files[] = {
        BuildBitmap({}),
        BuildBitmap({.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0}),
        BuildBitmap({.bitCount = 32, .clrUsed = 0, .compression = 3}),
        BuildBitmap({.width = 20, .height = 6, .bitCount = 16, .clrUsed = 0, .infoSize = 124}),
        Os2Bitmap(5, 3),
    };
    for (const Bytes& file : files) {
        const int64_t size = static_cast<int64_t>(file.size());
        const BitmapHeader whole = ParseBitmapHeader(file.data(), file.size(), size);
        ASSERT_EQ(whole.refusal, "");
        for (size_t count = 0; count <= std::min(file.size(), kBitmapHeaderBytes); ++count) {
            SCOPED_TRACE(count);
            // Exactly `count` bytes on the heap: a read past them is caught by the address sanitizer.
            std::unique_ptr<uint8_t[]> held(new uint8_t[std::max<size_t>(count, 1)]);
            std::memcpy(held.get(), file.data(), count);
            const BitmapHeader part = ParseBitmapHeader(held.get(), count, size);
            uint8_t expected[54] = {};
            std::memcpy(expected, file.data(), std::min<size_t>(count, 54));
            EXPECT_EQ(std::memcmp(&part.file, expected, 14), 0);
            EXPECT_EQ(std::memcmp(&part.info, expected + 14, 40), 0);
            if (count >= 34) {  // sides, bit count and compression of every header kind
                EXPECT_EQ(part.width, whole.width);
                EXPECT_EQ(part.height, whole.height);
                EXPECT_EQ(part.bits, whole.bits);
                EXPECT_EQ(part.compression, whole.compression);
                EXPECT_EQ(part.stride, whole.stride);
            }
        }
    }
}

// The tool's reading of the kinds whose stored 40-byte fields mean something
// else: the OS/2 header's 16-bit sides and 3-byte entries, a masked header's
// masks behind it.
TEST(ParseBitmapHeader, ReadsEachHeaderKindByItsLength) {
    const Bytes os2 = Os2Bitmap(5, 3);
    const BitmapHeader a = ParseBitmapHeader(os2.data(), os2.size(), static_cast<int64_t>(os2.size()));
    EXPECT_TRUE(a.os2);
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.height, 3);
    EXPECT_EQ(a.entryBytes, 3);
    EXPECT_EQ(a.paletteStart, 26);
    EXPECT_EQ(a.paletteEntries, 256);
    EXPECT_EQ(a.stride, 8);
    EXPECT_EQ(a.pixelOffset, 26 + 768);
    EXPECT_EQ(a.pixelsHeld, 24);
    const int32_t storedWidth = a.info.biWidth;  // the window's reading of the same bytes
    EXPECT_EQ(storedWidth, 5 | 3 << 16);

    Bytes masked = BuildBitmap({.bitCount = 32, .clrUsed = 0, .colorTableEntries = 3, .compression = 3});
    const uint32_t masks[3] = {0xFF00u, 0xFFu, 0xFF0000u};
    std::memcpy(masked.data() + 54, masks, sizeof masks);
    const BitmapHeader b = ParseBitmapHeader(masked.data(), masked.size(), static_cast<int64_t>(masked.size()));
    EXPECT_FALSE(b.os2);
    EXPECT_EQ(b.masks[0], 0xFF00u);
    EXPECT_EQ(b.masks[1], 0xFFu);
    EXPECT_EQ(b.masks[2], 0xFF0000u);
    EXPECT_EQ(b.masks[3], 0u);  // no alpha field behind a 40-byte header
    EXPECT_EQ(b.tableEnd, 66);
    EXPECT_EQ(b.stride, 64);
}

}  // namespace
}  // namespace tarnwell::test
