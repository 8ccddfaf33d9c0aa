// Hostile and unusual files of every format the tool reads: each is refused
// with a reason, or read, and nothing a file claims is allocated before the
// file is found able to hold it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "files/file_bytes.h"
#include "picture/image_reader.h"
#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/png_builder.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BitmapRecipe;

Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, const Bytes& data,
          const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    return BuildPng(width, height, depth, colorType, data, extra);
}

// Rows of `rowBytes` samples each behind filter byte 0, every sample `value`.
Bytes FlatRows(uint32_t rowBytes, uint32_t height, uint8_t value) {
    Bytes raw(size_t{height} * (rowBytes + 1), value);
    for (uint32_t y = 0; y < height; ++y) raw[size_t{y} * (rowBytes + 1)] = 0;
    return raw;
}

// A JPEG of `side` x `side` that libjpeg writes from `components` samples a
// pixel in `space`; the samples vary, so that every block has data.
Bytes LibjpegFile(J_COLOR_SPACE space, int components, JDIMENSION side) {
    return BuildJpeg({.width = side, .height = side, .space = space, .components = components});
}

// A small CMYK JPEG, as print workflows write them.
Bytes CmykJpeg() { return LibjpegFile(JCS_CMYK, 4, 8); }

// `jpeg` with the sides in its frame header set to `side` x `side`.
Bytes JpegClaiming(Bytes jpeg, uint16_t side) {
    for (size_t at = 2; at + 9 < jpeg.size(); at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3])) {
        if (jpeg[at + 1] == 0xC0) {  // baseline frame: length, precision, height, width
            jpeg[at + 5] = jpeg[at + 7] = static_cast<uint8_t>(side >> 8);
            jpeg[at + 6] = jpeg[at + 8] = static_cast<uint8_t>(side);
            break;
        }
    }
    return jpeg;
}

// A 24-bit BMP as written by BuildBitmap with its sides set afterwards.
Bytes BmpClaiming(int32_t width, int32_t height) {
    Bytes f = BuildBitmap({.width = 16, .height = 16, .bitCount = 24, .clrUsed = 0});
    std::memcpy(&f[18], &width, 4);
    std::memcpy(&f[22], &height, 4);
    return f;
}

struct Hostile {
    const char* name;
    Bytes file;
    std::string reason;  // the start of the refusal
    int64_t maxPixels = 0;
};

TEST(ImageReader, RefusesHostileFilesWithAReason) {
    const Bytes grey64 = Deflated(FlatRows(64, 64, 90));
    Bytes badCrc = Png(64, 64, 8, 0, grey64);
    badCrc[badCrc.size() - 12 - 1] ^= 0x55;  // the last byte of the IDAT's CRC
    // Ancillary chunks that libpng would drop with a warning, or take as
    // they are (the profile then copied into the output).
    const Bytes profile = Deflated(Bytes(200, 7));
    Bytes iccp = {'p', 'r', 'o', 'f', 0, 0};
    iccp.insert(iccp.end(), profile.begin(), profile.end());
    const Bytes ancillary = Png(64, 64, 8, 0, grey64, {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"iCCP", iccp},
                                                       {"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'}}});
    Bytes textAfter = Png(64, 64, 8, 0, grey64);
    const Bytes iend(textAfter.end() - 12, textAfter.end());
    textAfter.resize(textAfter.size() - 12);
    PngChunk(textAfter, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    textAfter.insert(textAfter.end(), iend.begin(), iend.end());
    // A 100 x 100 picture whose data goes on inflating to 64 MB of zeros.
    const Bytes rows100 = FlatRows(100, 100, 90);
    const Bytes bomb = Png(100, 100, 8, 0, DeflatedThenZeros(rows100, uint64_t{64} << 20));
    Bytes trailing = Deflated(rows100);
    trailing.insert(trailing.end(), 100, 0);  // bytes behind the end of the zlib stream
    Bytes cutPng = Png(64, 64, 8, 0, grey64);
    cutPng.resize(cutPng.size() - 20);  // inside the IDAT: no IEND
    Bytes garbled = grey64;
    for (size_t k = 2; k < garbled.size(); k += 3) garbled[k] ^= 0xA5;
    const Bytes cmyk = CmykJpeg();
    Bytes cutThenEnd = LibjpegFile(JCS_GRAYSCALE, 1, 128);
    cutThenEnd.resize(cutThenEnd.size() / 2);
    cutThenEnd.insert(cutThenEnd.end(), {0xFF, 0xD9});
    const Bytes arithmetic = BuildJpeg({.width = 149, .height = 149, .arithmetic = true});
    const auto halfThenEnd = [](const Bytes& jpeg) {
        Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
        cut.insert(cut.end(), {0xFF, 0xD9});
        return cut;
    };
    const Bytes progressive = BuildJpeg({.width = 96, .height = 80, .progressive = true});
    EXPECT_EQ(ScanCount(progressive), 10);
    const Bytes greyArithmeticProgressive =
        BuildJpeg({.space = JCS_GRAYSCALE, .components = 1, .progressive = true, .arithmetic = true});
    const std::string pnmHeader = "P5\n4 2\n100\n";
    Bytes pnmHigh(pnmHeader.begin(), pnmHeader.end());
    pnmHigh.insert(pnmHigh.end(), {1, 2, 3, 101, 5, 6, 7, 8});
    Bytes pnmCut(pnmHeader.begin(), pnmHeader.end());
    pnmCut.insert(pnmCut.end(), {1, 2, 3});
    const std::string p3 = "P3\n1 1\n255\n1 2 3\n";
    const std::string ppmBig = "P6\n60000 60000\n255\n";

    const Hostile cases[] = {
        // A 60000 x 60000 PNG of a few KB: its data cannot hold such a picture.
        {"PNG bomb, 60000 x 60000", Png(60000, 60000, 8, 0, Deflated(FlatRows(60000, 40, 0))),
         "incomplete: "},
        {"PNG with a bad CRC", badCrc, "damaged: its IDAT chunk fails its check"},
        // Regression: a CRC that failed in an ancillary chunk went unremarked.
        {"PNG whose gAMA chunk fails its CRC", SpoilChunkCrc(ancillary, "gAMA"), "damaged: its gAMA chunk fails its check"},
        {"PNG whose iCCP chunk fails its CRC", SpoilChunkCrc(ancillary, "iCCP"), "damaged: its iCCP chunk fails its check"},
        {"PNG whose tEXt chunk fails its CRC", SpoilChunkCrc(ancillary, "tEXt"), "damaged: its tEXt chunk fails its check"},
        {"PNG whose tEXt chunk behind its data fails its CRC", SpoilChunkCrc(textAfter, "tEXt"),
         "damaged: its tEXt chunk fails its check"},
        // Regression: libpng inflated all of it (2 GB took seconds) to find
        // the end of the stream, and only warned.
        {"PNG whose data inflates to 64 MB, 100 x 100", bomb, "damaged: its image data holds more than its 100 x 100 pixels"},
        {"PNG with bytes behind its zlib stream", Png(100, 100, 8, 0, trailing),
         "damaged: its image data holds more than its 100 x 100 pixels"},
        {"PNG cut inside its data", cutPng, "damaged: "},
        {"PNG whose data does not inflate", Png(64, 64, 8, 0, garbled), "damaged: "},
        {"PNG wider than JPEG allows", Png(70000, 1, 1, 0, Deflated(FlatRows(8750, 1, 0))), "70000 x 1 pixels; JPEG takes sides of at most 65500"},
        {"PNG above --max-pixels", Png(64, 64, 8, 0, grey64), "64 x 64 pixels, more than the 4000", 4000},
        {"BMP claiming 60000 x 60000 in 1 KB", BmpClaiming(60000, 60000), "incomplete: it holds 768 of the"},
        {"BMP wider than JPEG allows", BmpClaiming(65501, 1), "65501 x 1 pixels; JPEG takes sides"},
        // Regression (found by the fuzz run): the size of rows this long and
        // this many overflowed 64 bits before the sides were checked.
        {"BMP claiming sides near 2^31", BmpClaiming(2147463666, 2147463666), "2147463666 x 2147463666 pixels; JPEG takes"},
        // Regression: libpng made its row buffers (16 GB for these sides)
        // before the sides were checked.
        {"PNG claiming sides near 2^31", Png(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, grey64),
         "2147483647 x 2147483647 pixels; JPEG takes sides of at most 65500"},
        {"BMP above --max-pixels", BmpClaiming(16, 16), "16 x 16 pixels, more than the 255", 255},
        {"JPEG in CMYK", cmyk, "a CMYK JPEG, coloured for print"},
        {"JPEG cut after its headers", Bytes(cmyk.begin(), cmyk.begin() + 40), "damaged: "},
        // Regression: the decoder filled in the rows behind the cut, and the
        // half picture was coded as if it were whole.
        {"JPEG cut, an end marker behind the cut", cutThenEnd, "incomplete: Corrupt JPEG data: premature end"},
        // Regression: arithmetic-coded data may end early (the decoder reads
        // zeros on), so the rows behind the cut were coded as garbage.
        {"grey arithmetic JPEG cut in half, an end marker behind the cut",
         halfThenEnd(BuildJpeg({.width = 149, .height = 149, .space = JCS_GRAYSCALE, .components = 1, .arithmetic = true})),
         "incomplete: its arithmetic-coded data ends near row 73 of 149"},
        // (Here the zeros read on make a code that cannot be.)
        {"colour arithmetic JPEG cut in half, an end marker behind the cut", halfThenEnd(arithmetic),
         "damaged: Corrupt JPEG data: bad arithmetic code"},
        // Regression: the scans never sent were taken for zero, a blurred
        // picture coded as if whole.
        {"progressive JPEG cut after scan 1 of 10", CutAfterScan(progressive, 1),
         "incomplete: its progressive scans stop before every coefficient is sent in full (component 1, coefficient 0)"},
        {"progressive JPEG cut after scan 2 of 10", CutAfterScan(progressive, 2), "incomplete: its progressive scans stop"},
        {"progressive JPEG cut after scan 5 of 10", CutAfterScan(progressive, 5), "incomplete: its progressive scans stop"},
        {"progressive JPEG cut after scan 9 of 10", CutAfterScan(progressive, 9),
         "incomplete: its progressive scans stop before every coefficient is sent in full (component 1, coefficient 1)"},
        {"JPEG of a scan for each component cut after scan 1 of 3", CutAfterScan(BuildJpeg({.scanPerComponent = true}), 1),
         "incomplete: its scans stop before every component is sent (component 2)"},
        {"grey arithmetic progressive JPEG cut after its first scan", CutAfterScan(greyArithmeticProgressive, 1),
         "incomplete: its progressive scans stop"},
        // Regression: libjpeg warned of the bytes it skipped, and the picture was coded.
        {"arithmetic JPEG with 40 bytes of garbage in its scan", GarbageInScan(arithmetic, 40),
         "damaged: Corrupt JPEG data: "},
        {"arithmetic JPEG with restart markers and garbage in its scan",
         GarbageInScan(BuildJpeg({.width = 149, .height = 149, .arithmetic = true, .restartRows = 1}), 40),
         "damaged: Corrupt JPEG data: "},
        {"baseline JPEG with garbage in its scan", GarbageInScan(LibjpegFile(JCS_RGB, 3, 64), 40), "damaged: Corrupt JPEG data: "},
        // Regression: a few hundred bytes claiming this size took 3.5 GB and
        // seconds before the data was found missing.
        {"JPEG claiming 60000 x 60000", JpegClaiming(LibjpegFile(JCS_GRAYSCALE, 1, 8), 60000),
         "incomplete: ", 4000000000},
        {"PGM sample above its maxval", pnmHigh, "a sample of 101, above its maxval of 100"},
        {"PGM cut", pnmCut, "incomplete: it holds 3 of the 8 bytes its pixels need"},
        {"PPM of text samples", Bytes(p3.begin(), p3.end()), "a P3 file; of the portable formats binary PGM (P5) and PPM (P6) are read"},
        // The claimed size is judged first: with a limit that admits it, the
        // missing samples are told (and nothing is allocated for them).
        {"PPM claiming 60000 x 60000", Bytes(ppmBig.begin(), ppmBig.end()), "incomplete: it holds 0 of the 10800000000 bytes",
         4000000000},
        {"PPM claiming 60000 x 60000 above --max-pixels", Bytes(ppmBig.begin(), ppmBig.end()),
         "60000 x 60000 pixels, more than the 4000", 4000},
        {"WAV sound", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)"},
        {"empty", Bytes{}, "not a picture Tarnwell reads"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        ReadRequest request;
        request.maxPixels = c.maxPixels;
        const ReadResult read = ReadImage(c.file.data(), c.file.size(), request, &image);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.reason.rfind(c.reason, 0), 0u) << read.reason;
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// Transparency is laid over the background; a grey picture stays grey over a
// grey background and turns colour over a coloured one.
TEST(ImageReader, LaysTransparencyOverTheBackground) {
    Bytes raw;
    raw.insert(raw.end(), {0, 200, 0, 200, 128, 200, 255});  // grey + alpha, 3 pixels: clear, half, opaque
    const Bytes png = Png(3, 1, 8, 4, Deflated(raw));
    struct Case {
        uint8_t background[3];
        int components;
        std::vector<uint8_t> pixels;  // grey, or blue, green, red
    };
    const Case cases[] = {
        {{255, 255, 255}, 1, {255, 227, 200}},
        {{0, 0, 0}, 1, {0, 100, 200}},
        {{255, 0, 0}, 3, {0, 0, 255, 100, 100, 227, 200, 200, 200}},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        ReadRequest request;
        std::memcpy(request.background, c.background, 3);
        ASSERT_TRUE(ReadImage(png.data(), png.size(), request, &image).ok);
        ASSERT_EQ(image.components, c.components);
        EXPECT_EQ(std::vector<uint8_t>(image.pixels.get(), image.pixels.get() + c.pixels.size()), c.pixels);
    }
}

// The BMP kinds whose bits are easy to get wrong: 5-6-5 masks widen each
// field by repeating its top bits, an index past the palette takes entry 0,
// and the 32-bit alpha channel is opaque when all zero and laid over white
// otherwise.
TEST(ImageReader, WidensBitmapFieldsAndRefusesIndicesPastThePalette) {
    // 16-bit 5-6-5: one pixel of red 31, green 32, blue 1.
    Bytes f565 = BuildBitmap({.width = 1, .height = 1, .bitCount = 16, .clrUsed = 0, .compression = 3,
                              .pixel = [](size_t k) { return static_cast<uint8_t>(k == 0 ? 0x01 : 0xFC); }});
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    f565.insert(f565.begin() + 54, reinterpret_cast<const uint8_t*>(masks), reinterpret_cast<const uint8_t*>(masks) + 12);
    const uint32_t offBits = 66;
    std::memcpy(&f565[10], &offBits, 4);
    f565.resize(66 + 4);  // the pixel and its row's filling
    DecodedImage image;
    ASSERT_TRUE(ReadImage(f565.data(), f565.size(), ReadRequest{}, &image).ok);
    EXPECT_EQ((std::vector<uint8_t>(image.pixels.get(), image.pixels.get() + 3)), (std::vector<uint8_t>{8, 130, 255}));

    // 8-bit with 2 colour entries and pixel bytes 0, 1, 1 and 0; then 0, 1, 2
    // and 200, whose last two lie past every entry the file holds.
    const auto palette = [](bool pastIt) {
        Bytes file = BuildBitmap({.width = 4, .height = 1, .bitCount = 8, .clrUsed = 2, .colorTableEntries = 2,
                                  .pixel = [pastIt](size_t k) {
                                      const uint8_t inside[4] = {0, 1, 1, 0}, past[4] = {0, 1, 2, 200};
                                      return (pastIt ? past : inside)[k];
                                  }});
        file[54] = 10, file[55] = 20, file[56] = 30;  // entry 0: blue 10, green 20, red 30
        file[58] = 40, file[59] = 50, file[60] = 60;
        return file;
    };
    DecodedImage colour;
    const Bytes inside = palette(false);
    ASSERT_TRUE(ReadImage(inside.data(), inside.size(), ReadRequest{}, &colour).ok);
    ASSERT_EQ(colour.components, 3);
    EXPECT_EQ((std::vector<uint8_t>(colour.pixels.get(), colour.pixels.get() + 12)),
              (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 40, 50, 60, 10, 20, 30}));
    const Bytes pal = palette(true);
    DecodedImage refused;
    EXPECT_EQ(ReadImage(pal.data(), pal.size(), ReadRequest{}, &refused).reason,
              "invalid: a pixel takes entry 2 of its palette, which holds 2 entries");
    EXPECT_EQ(refused.pixels, nullptr);
    // --palette-index: the bytes themselves, as the window codes them.
    ReadRequest indices;
    indices.paletteIndex = true;
    DecodedImage bytes;
    ASSERT_TRUE(ReadImage(pal.data(), pal.size(), indices, &bytes).ok);
    ASSERT_EQ(bytes.components, 1);
    EXPECT_EQ((std::vector<uint8_t>(bytes.pixels.get(), bytes.pixels.get() + 4)), (std::vector<uint8_t>{0, 1, 2, 200}));

    // 32-bit BI_RGB: alpha 0 everywhere is opaque; alpha 0 and 255 in one picture is not.
    for (const bool allZero : {true, false}) {
        Bytes f32 = BuildBitmap({.width = 2, .height = 1, .bitCount = 32, .clrUsed = 0, .pixel = [allZero](size_t k) {
            const uint8_t pixel[8] = {10, 20, 30, 0, 40, 50, 60, static_cast<uint8_t>(allZero ? 0 : 255)};
            return pixel[k];
        }});
        DecodedImage image32;
        ASSERT_TRUE(ReadImage(f32.data(), f32.size(), ReadRequest{}, &image32).ok);
        const std::vector<uint8_t> expected = allZero ? std::vector<uint8_t>{10, 20, 30, 40, 50, 60}
                                                      : std::vector<uint8_t>{255, 255, 255, 40, 50, 60};
        EXPECT_EQ((std::vector<uint8_t>(image32.pixels.get(), image32.pixels.get() + 6)), expected);
    }
}

// An ICC profile libpng takes: the 128-byte header of an RGB display
// profile, an empty tag table and bytes that do not compress (libpng reads an
// iCCP chunk of fewer than 92 bytes as too short).
Bytes RgbProfile() {
    Bytes p(400, 0);
    const auto put = [&p](size_t at, const char* text) { std::memcpy(&p[at], text, 4); };
    p[2] = 400 >> 8, p[3] = 400 & 0xFF;
    for (size_t k = 132; k < p.size(); ++k) p[k] = static_cast<uint8_t>((k * k * 2654435761u) >> 13);
    p[8] = 2, p[9] = 0x10;  // version 2.1
    put(12, "mntr");
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    const uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::memcpy(&p[68], d50, 12);
    return p;
}

// A PNG's ICC profile goes into the JPEG as APP2 segments; a colour profile
// is dropped when the picture is made grey, and --strip drops it always.
TEST(ImageReader, KeepsAPngsIccProfile) {
    const Bytes profile = RgbProfile();
    Bytes iccp = {'s', 'R', 'G', 'B', ' ', 'l', 'i', 'k', 'e', 0, 0};
    const Bytes deflatedProfile = Deflated(profile);
    iccp.insert(iccp.end(), deflatedProfile.begin(), deflatedProfile.end());
    const Bytes png = Png(4, 3, 8, 2, Deflated(FlatRows(12, 3, 77)), {{"iCCP", iccp}});
    DecodedImage image;
    ASSERT_TRUE(ReadImage(png.data(), png.size(), ReadRequest{}, &image).ok);
    ASSERT_EQ(image.segments.size(), 1u);
    const uint8_t head[18] = {0xFF, 0xE2, (2 + 14 + 400) >> 8, (2 + 14 + 400) & 0xFF, 'I', 'C', 'C', '_', 'P',
                              'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    Bytes expected(sizeof head + profile.size());
    std::memcpy(expected.data(), head, sizeof head);
    std::memcpy(expected.data() + sizeof head, profile.data(), profile.size());
    EXPECT_EQ(image.segments[0], expected);
    for (const bool grey : {true, false}) {
        ReadRequest request;
        request.grayscale = grey;
        request.keepMetadata = grey;  // grey: the profile would be kept but does not fit; else: --strip
        DecodedImage other;
        ASSERT_TRUE(ReadImage(png.data(), png.size(), request, &other).ok);
        EXPECT_TRUE(other.segments.empty());
    }
}

// libjpeg's own decoding of `jpeg` into `components` bytes a pixel (grey,
// or blue, green, red), bottom row first as the readers give it; and the
// first row at which its decoder found the coded data ended (the height
// when it was not, or not before the rows were read).
struct LibjpegDecoding {
    Bytes pixels;
    JDIMENSION dataEndRow = 0;
};
LibjpegDecoding LibjpegDecode(const Bytes& jpeg, int components) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = size_t{cinfo.output_width} * static_cast<size_t>(components);
    LibjpegDecoding d{Bytes(rowBytes * cinfo.output_height), cinfo.output_height};
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.pixels.data() + (cinfo.output_height - 1 - cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cinfo.unread_marker == JPEG_EOI && d.dataEndRow == cinfo.output_height) d.dataEndRow = cinfo.output_scanline;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

// Whole files of every coding libjpeg writes read as libjpeg reads them:
// the checks that refuse cut and damaged files leave them alone. Among them
// arithmetic-coded pictures whose flat bottom cost the coder only zero
// bytes, which it leaves out, so that the decoder finds the data ended well
// before the last row.
TEST(ImageReader, ReadsWholeJpegFilesAsLibjpegDoes) {
    struct Case {
        const char* name;
        JpegRecipe recipe;
        bool endsEarly;  // the data ends before the picture's middle
    };
    const Case cases[] = {
        {"baseline", {.width = 77, .height = 50}, false},
        {"baseline with restart markers", {.width = 77, .height = 50, .restartRows = 1}, false},
        {"progressive", {.width = 77, .height = 50, .progressive = true}, false},
        {"grey progressive", {.space = JCS_GRAYSCALE, .components = 1, .progressive = true}, false},
        {"a scan for each component", {.width = 77, .height = 50, .scanPerComponent = true}, false},
        {"arithmetic, a scan for each component", {.width = 77, .height = 50, .arithmetic = true, .scanPerComponent = true}, false},
        {"arithmetic", {.width = 77, .height = 50, .arithmetic = true}, false},
        {"arithmetic progressive", {.width = 77, .height = 50, .progressive = true, .arithmetic = true}, false},
        {"arithmetic with restart markers", {.width = 77, .height = 50, .arithmetic = true, .restartRows = 2}, false},
        {"grey arithmetic, flat below row 40", {.width = 90, .height = 160, .space = JCS_GRAYSCALE, .components = 1,
                                                .arithmetic = true, .flatFromRow = 40}, true},
        {"colour arithmetic, flat below row 50", {.width = 90, .height = 200, .arithmetic = true, .flatFromRow = 50}, true},
        // (The first block behind each restart marker costs bytes: only the last interval's data ends early.)
        {"colour arithmetic with restart markers, flat below row 50",
         {.width = 90, .height = 200, .arithmetic = true, .restartRows = 3, .flatFromRow = 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = BuildJpeg(c.recipe);
        const LibjpegDecoding expected = LibjpegDecode(jpeg, c.recipe.components);
        EXPECT_EQ(expected.dataEndRow < c.recipe.height / 2, c.endsEarly) << expected.dataEndRow;
        DecodedImage image;
        const ReadResult read = ReadImage(jpeg.data(), jpeg.size(), ReadRequest{}, &image);
        ASSERT_TRUE(read.ok) << read.reason;
        ASSERT_EQ(image.RowBytes() * static_cast<size_t>(image.height), expected.pixels.size());
        EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), image.pixels.get()));
    }
}

// A JPEG's ICC profile is copied whole or not at all: a segment missing or
// numbered twice leaves the profile out, with a warning, and the picture is read.
TEST(ImageReader, LeavesAnIncompleteIccProfileOut) {
    Bytes profile(70000);
    for (size_t k = 0; k < profile.size(); ++k) profile[k] = static_cast<uint8_t>(k * 7 + k / 251);
    const Bytes jpeg = LibjpegFile(JCS_RGB, 3, 16);
    struct Case {
        const char* name;
        std::vector<int> numbers;
        size_t kept;          // segments in the output
        std::string warning;  // none when empty
    };
    const Case cases[] = {
        {"both segments", {1, 2}, 2, ""},
        {"both segments, the second first", {2, 1}, 2, ""},
        {"the first of two alone", {1}, 0, "its ICC profile lacks segment 2 of 2; it is left out"},
        {"the second of two alone", {2}, 0, "its ICC profile lacks segment 1 of 2; it is left out"},
        {"the first twice", {1, 1}, 0, "its ICC profile's segments do not number one profile; it is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WithIccSegments(jpeg, profile, 65519, c.numbers);
        DecodedImage image;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), ReadRequest{}, &image).ok);
        EXPECT_EQ(image.segments.size(), c.kept);
        EXPECT_EQ(image.warnings, c.warning.empty() ? std::vector<std::string>() : std::vector<std::string>{c.warning});
    }
}

// The window and the tool find a square picture's rows in the same place,
// also when bfOffBits is wrong or bytes follow the rows: the tool codes what
// the window shows. (A bfOffBits past the end of the file the tool refuses:
// BitmapReader.RefusesPixelsPastTheEnd.)
TEST(ImageReader, FindsTheRowsWhereTheWindowFindsThem) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t offBits;  // 0: as built
        size_t trailing;
    };
    const Case cases[] = {
        {"as built, 24-bit", 24, 0, 0},   {"as built, 8-bit", 8, 0, 0},
        {"bfOffBits of 0", 24, 1, 0},
        {"two bytes behind the rows", 24, 0, 2},
        {"bfOffBits 2 short, 24-bit", 24, 52, 0},
        // Regression: the tool cut the palette at bfOffBits and read the rows
        // from inside it, so indices from 128 on took entry 0.
        {"bfOffBits inside the colour table, 8-bit", 8, 54 + 512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRecipe recipe{.width = 24, .height = 24, .bitCount = c.bits, .clrUsed = c.bits == 8 ? 256u : 0u};
        recipe.trailer.assign(c.trailing, 0xEE);
        Bytes file = BuildBitmap(recipe);
        if (c.offBits != 0) {
            const uint32_t offBits = c.offBits == 1 ? 0 : c.offBits;
            std::memcpy(&file[10], &offBits, 4);
        }
        FakeDisplay display;
        Picture window(OpenBytesForReading(file), "in.bmp", display);
        ASSERT_TRUE(window.HasPixels());
        DecodedImage image;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), ReadRequest{}, &image).ok);
        ASSERT_EQ(image.components, window.bytesPerPixel);
        EXPECT_EQ(std::memcmp(image.pixels.get(), window.pixels.get(), image.RowBytes() * 24), 0);
        // The same rows when the reader takes the file's own buffer as the picture's.
        OwnedBytes buffer(new uint8_t[file.size()]);
        std::memcpy(buffer.get(), file.data(), file.size());
        const uint8_t* held = buffer.get();
        DecodedImage adopted;
        ASSERT_TRUE(ReadImage(held, file.size(), ReadRequest{}, &adopted, &buffer).ok);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(adopted.pixels.get(), held);
        EXPECT_EQ(std::memcmp(adopted.pixels.get(), window.pixels.get(), adopted.RowBytes() * 24), 0);
    }
}

// Rows with fill bytes: taking the file's buffer gives the pixels that a copy gives.
TEST(ImageReader, TakesTheFilesBufferAlsoWhenItsRowsAreFilled) {
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        const int32_t width = 21, height = 5;
        const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
        Bytes file = BuildBitmap({.width = static_cast<int32_t>(stride), .height = height, .bitCount = 8,
                                  .clrUsed = bits == 8 ? 256u : 0u, .colorTableEntries = bits == 8 ? 256 : 0});
        std::memcpy(&file[18], &width, 4);
        std::memcpy(&file[28], &bits, 2);
        DecodedImage copied, adopted;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), ReadRequest{}, &copied).ok);
        OwnedBytes buffer(new uint8_t[file.size()]);
        std::memcpy(buffer.get(), file.data(), file.size());
        const uint8_t* held = buffer.get();
        ASSERT_TRUE(ReadImage(held, file.size(), ReadRequest{}, &adopted, &buffer).ok);
        EXPECT_EQ(adopted.pixels.get(), held);
        ASSERT_EQ(adopted.RowBytes(), copied.RowBytes());
        EXPECT_EQ(std::memcmp(adopted.pixels.get(), copied.pixels.get(), copied.RowBytes() * height), 0) << bits;
    }
}

// A PGM or PPM of 8-bit samples takes the file's buffer, its rows turned
// bottom-up in place (an odd count keeps a middle row that only its samples'
// order changes in); the pixels are those a copy gives.
TEST(ImageReader, TakesTheFilesBufferForPlainPortableSamples) {
    const struct {
        const char* header;
        size_t samples;
        bool grayscale;
        bool taken;
    } cases[] = {
        {"P6 7 5 255\n", 7 * 5 * 3, false, true},
        {"P6\n# four rows\n3 4\n255\n", 3 * 4 * 3, false, true},
        {"P5 7 5 255\n", 7 * 5, false, true},
        {"P6 7 5 255\n", 7 * 5 * 3, true, false},  // made grey: a buffer of its own
        {"P5 7 5 100\n", 7 * 5, false, false},     // scaled samples
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Bytes file(c.header, c.header + std::strlen(c.header));
        for (size_t k = 0; k < c.samples; ++k) file.push_back(static_cast<uint8_t>(k * 7 % 101));
        ReadRequest request;
        request.grayscale = c.grayscale;
        DecodedImage copied, adopted;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), request, &copied).ok);
        OwnedBytes buffer(new uint8_t[file.size()]);
        std::memcpy(buffer.get(), file.data(), file.size());
        const uint8_t* held = buffer.get();
        ASSERT_TRUE(ReadImage(held, file.size(), request, &adopted, &buffer).ok);
        EXPECT_EQ(adopted.pixels.get() == held, c.taken);
        ASSERT_EQ(adopted.RowBytes() * adopted.height, copied.RowBytes() * copied.height);
        EXPECT_EQ(std::memcmp(adopted.pixels.get(), copied.pixels.get(), copied.RowBytes() * copied.height), 0);
    }
}

}  // namespace
}  // namespace tarnwell::test
