// The TIFF, WebP and GIF readers on files that libtiff, giflib and libwebp
// write here, whole, cut and damaged: each either gives the picture or is
// refused with a reason, never a picture with holes, and a stream of the same
// bytes ends the same way. (That the pixels equal other programs' readings is
// held by the oracle tests against ImageMagick and dwebp.)
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/byte_input.h"
#include "files/file_bytes.h"
#include "picture/image_reader.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/scan_web_files.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Gif;
using test::Tiff;
using test::TiffPage;
using test::Webp;

// Reads `bytes` from memory and from a stream of them; both must end alike.
ReadResult ReadBoth(const Bytes& bytes, const ReadRequest& request, DecodedImage* image) {
    const ReadResult fromMemory = ReadImage(bytes.data(), bytes.size(), request, image);
    FilePtr stream = OpenBytesForReading(bytes);
    EXPECT_TRUE(stream);
    if (!stream) return fromMemory;
    ByteInput input(stream.get(), {});
    DecodedImage streamed;
    const ReadResult fromStream = ReadImage(input, request, &streamed);
    EXPECT_EQ(fromStream.ok, fromMemory.ok);
    EXPECT_EQ(fromStream.reason, fromMemory.reason);
    if (fromMemory.ok && fromStream.ok) {
        EXPECT_EQ(streamed.components, image->components);
        EXPECT_EQ(std::memcmp(streamed.pixels.get(), image->pixels.get(), image->RowBytes() * image->height), 0);
    }
    return fromMemory;
}

// A TIFF of libtiff's (its own byte order, one directory) claiming other sides.
Bytes WithSides(Bytes b, uint32_t width, uint32_t height) {
    uint32_t ifd = 0;
    std::memcpy(&ifd, &b[4], 4);
    uint16_t count = 0;
    std::memcpy(&count, &b[ifd], 2);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* entry = &b[ifd + 2 + 12 * i];
        uint16_t tag = 0, type = 0;
        std::memcpy(&tag, entry, 2);
        std::memcpy(&type, entry + 2, 2);
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) continue;
        const uint32_t side = tag == TIFFTAG_IMAGEWIDTH ? width : height;
        if (type == TIFF_SHORT) {
            const uint16_t shortSide = static_cast<uint16_t>(side);
            std::memcpy(entry + 8, &shortSide, 2);
        } else {
            std::memcpy(entry + 8, &side, 4);
        }
    }
    return b;
}

Bytes Cut(Bytes b, size_t keep) {
    b.resize(std::min(keep, b.size()));
    return b;
}

// `bytes` with `count` bytes turned over from `at` on.
Bytes Garbled(Bytes b, size_t at, size_t count) {
    for (size_t k = at; k < at + count && k < b.size(); ++k) b[k] ^= 0xA5;
    return b;
}

TEST(ScanAndWebReaders, ReadWholeFilesAndPages) {
    TempDir dir;
    struct Case {
        const char* name;
        Bytes file;
        int32_t page;
        int components;
        int32_t width, height;
    };
    TiffPage grey16, rgb, tiled, bilevel;
    grey16.bits = 16;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.compression = COMPRESSION_LZW;
    tiled = rgb;
    tiled.tile = 16;
    tiled.width = 40;
    tiled.height = 20;
    bilevel.bits = 1;
    bilevel.photometric = PHOTOMETRIC_MINISWHITE;
    bilevel.compression = COMPRESSION_CCITTFAX4;
    const Case cases[] = {
        {"TIFF 16-bit grey", Tiff(dir, {grey16}), 1, 1, 13, 9},
        {"TIFF RGB LZW", Tiff(dir, {rgb}), 1, 3, 13, 9},
        {"TIFF tiled, tiles past the picture's edges", Tiff(dir, {tiled}), 1, 3, 40, 20},
        {"TIFF 1-bit CCITT Group 4", Tiff(dir, {bilevel}), 1, 1, 13, 9},
        {"TIFF page 2 of 2", Tiff(dir, {rgb, tiled}), 2, 3, 40, 20},
        {"GIF, colour", Gif(dir, 1, false, false, false), 1, 3, 10, 6},
        {"GIF, grey palette", Gif(dir, 1, true, false, true), 1, 1, 10, 6},
        {"GIF frame 3 of 3", Gif(dir, 3, false, true, false), 3, 3, 10, 6},
        {"WebP lossy", Webp(false), 1, 3, 21, 11},
        {"WebP lossless", Webp(true), 1, 3, 21, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadRequest request;
        request.page = c.page;
        DecodedImage image;
        const ReadResult read = ReadBoth(c.file, request, &image);
        ASSERT_TRUE(read.ok) << read.reason;
        EXPECT_EQ(image.components, c.components);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
}

// The pixels of frames drawn over one another: a frame that leaves index 3
// transparent shows the frame before it there, and the first row and column,
// which the later frames do not cover, keep the first frame's.
TEST(ScanAndWebReaders, GifFramesShowWhatTheFramesBeforeThemLeft) {
    TempDir dir;
    const Bytes file = Gif(dir, 2, true, true, false);
    ReadRequest request;
    request.page = 2;
    request.background[0] = request.background[1] = request.background[2] = 0;
    DecodedImage image;
    ASSERT_TRUE(ReadBoth(file, request, &image).ok);
    ASSERT_EQ(image.components, 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            const int first = (x + 2 * y) % 16;
            const int second = x >= 1 && y >= 1 ? (x - 1 + 2 * (y - 1) + 5) % 16 : -1;
            // Index 3 is transparent in both frames: black (the background) where neither shows a colour.
            int shown = second >= 0 && second != 3 ? second : first;
            const int level = shown == 3 ? 0 : shown * 17;
            EXPECT_EQ(image.TopRow(y)[x], level) << x << ", " << y;
        }
    }
}

TEST(ScanAndWebReaders, RefuseCutDamagedAndUnreadFilesWithAReason) {
    TempDir dir;
    TiffPage rgb, cmyk, floats, zip;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    cmyk.samples = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    floats.bits = 32;
    floats.format = SAMPLEFORMAT_IEEEFP;
    zip = rgb;
    zip.compression = COMPRESSION_ADOBE_DEFLATE;
    zip.width = zip.height = 64;
    const Bytes tiff = Tiff(dir, {rgb});
    const Bytes zipped = Tiff(dir, {zip});
    const Bytes gif = Gif(dir, 1, false, false, false);
    const Bytes webp = Webp(false);
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
        int64_t maxPixels = 0;
        int32_t page = 1;
    };
    const Case cases[] = {
        {"TIFF header only", Cut(tiff, 8), "incomplete: the file ends before its data does"},
        {"TIFF cut in its directory", Cut(tiff, tiff.size() - 20), "incomplete: the file ends before its data does"},
        {"TIFF Deflate strips damaged", Garbled(zipped, 40, 200), "damaged: "},
        {"TIFF CMYK", Tiff(dir, {cmyk}), "a CMYK TIFF, coloured for print; only grey, palette and RGB pictures are read"},
        {"TIFF floating-point", Tiff(dir, {floats}), "a TIFF of floating-point samples; only whole-number samples are read"},
        // The claimed size is judged before anything is allocated for it.
        {"TIFF claiming 60000 x 60000 above --max-pixels", WithSides(tiff, 60000, 60000),
         "60000 x 60000 pixels, more than the 1000 this program takes", 1000},
        {"TIFF claiming 60000 x 60000, its strips far too short", WithSides(tiff, 60000, 60000),
         "incomplete: 351 bytes of data cannot hold the 60000 x 60000 pixels it claims", 4000000000},
        {"TIFF --page 3 of 1", tiff, "--page 3: the file holds 1 page", 0, 3},
        {"GIF cut after its signature", Cut(gif, 6), "incomplete: the file ends before its picture does"},
        {"GIF cut in its frame", Cut(gif, gif.size() - 12), "incomplete: the file ends before its picture does"},
        {"GIF --page 2 of 1", gif, "--page 2: the file holds 1 page", 0, 2},
        {"WebP cut", Cut(webp, webp.size() / 2), "incomplete: it holds"},
        {"WebP --page 2 of 1", webp, "--page 2: the file holds 1 page", 0, 2},
        {"BMP --page 2", BuildBitmap({.width = 4, .height = 4, .bitCount = 24}), "--page 2: the file holds 1 page", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadRequest request;
        request.maxPixels = c.maxPixels;
        request.page = c.page;
        DecodedImage image;
        const ReadResult read = ReadBoth(c.file, request, &image);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.reason.rfind(c.reason, 0), 0u) << read.reason;
        EXPECT_EQ(image.pixels, nullptr);
    }
}

}  // namespace
}  // namespace tarnwell::test
