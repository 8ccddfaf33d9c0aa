// The tool's turning of photos against ImageMagick's `convert -auto-orient`
// for all eight EXIF orientations: with --strip, when resized and with
// --auto-orient the output is upright and says orientation 1 (or has no
// EXIF), a resized output's EXIF holds its new pixel dimensions and no
// thumbnail, and --strip gps (thumbnail) leaves every EXIF tag but the GPS
// ones (the thumbnail). What the EXIF holds afterwards is read by
// ImageMagick (identify), not by us.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/corpus_file.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes* b, unsigned v) { b->insert(b->end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); }
void Put32(Bytes* b, uint32_t v) {
    b->insert(b->end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                         static_cast<uint8_t>(v)});
}
void Entry(Bytes* b, unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    Put16(b, tag);
    Put16(b, type);
    Put32(b, count);
    Put32(b, value);
}

// An APP1 EXIF segment, big-endian, laid out by hand: IFD0 with the
// orientation and pointers to an EXIF directory (PixelX/YDimension) and a
// GPS directory (version, latitude reference), then IFD1 with `thumbnail`.
Bytes ExifSegment(int orientation, uint32_t width, uint32_t height, const Bytes& thumbnail) {
    Bytes t = {'M', 'M', 0, 42};
    Put32(&t, 8);
    Put16(&t, 3);  // IFD0 at 8, 50 bytes
    Entry(&t, 0x0112, 3, 1, static_cast<uint32_t>(orientation) << 16);
    Entry(&t, 0x8769, 4, 1, 50);
    Entry(&t, 0x8825, 4, 1, 80);
    Put32(&t, 110);
    Put16(&t, 2);  // the EXIF directory at 50, 30 bytes
    Entry(&t, 0xA002, 4, 1, width);
    Entry(&t, 0xA003, 4, 1, height);
    Put32(&t, 0);
    Put16(&t, 2);  // the GPS directory at 80, 30 bytes
    Entry(&t, 0x0000, 1, 4, 0x02030000);
    Entry(&t, 0x0001, 2, 2, 0x4E000000);  // "N"
    Put32(&t, 0);
    Put16(&t, 2);  // IFD1 at 110, 30 bytes, the thumbnail behind it at 140
    Entry(&t, 0x0201, 4, 1, 140);
    Entry(&t, 0x0202, 4, 1, static_cast<uint32_t>(thumbnail.size()));
    Put32(&t, 0);
    t.insert(t.end(), thumbnail.begin(), thumbnail.end());
    Bytes segment = {0xFF, 0xE1};
    Put16(&segment, static_cast<unsigned>(t.size() + 8));
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), t.begin(), t.end());
    return segment;
}

// `jpeg` with `segment` put behind its first (JFIF) segment.
Bytes WithSegment(const Bytes& jpeg, const Bytes& segment) {
    const size_t at = 4 + (size_t{jpeg[4]} << 8 | jpeg[5]);
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

DecodedImage Read(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    DecodedImage image;
    EXPECT_TRUE(ReadImage(bytes.data(), bytes.size(), ReadRequest{}, &image).ok) << path;
    return image;
}

// ImageMagick's EXIF properties of `path`, one "exif:Name=value" a line.
std::string ExifProperties(const std::string& path) { return Output("identify -format '%[EXIF:*]' " + Quoted(path)); }

// `output` decodes to the pixels of cjpeg -quality 95 of the picture
// `reference` (a PNM), to within `least` dB (99: the same pixels).
void ExpectSamePicture(const std::string& reference, const std::string& output, double least) {
    const std::string coded = reference + ".jpg";
    ASSERT_TRUE(RunTool("cjpeg -quality 95 -outfile " + Quoted(coded) + " " + Quoted(reference)));
    const DecodedImage expected = Read(coded), got = Read(output);
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    ASSERT_EQ(got.components, expected.components);
    EXPECT_GE(Psnr(got, expected), least);
}

TEST(OrientationOracle, EveryOrientationComesOutUpright) {
    TempDir dir;
    const std::string tool = TARNWELL_CLI_PATH;
    const std::string plain = dir.File("plain.jpg"), thumb = dir.File("thumb.jpg");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("astronaut_512_c24.bmp")) + " -resize 96x64! -quality 95 " +
                        Quoted(plain)));
    ASSERT_TRUE(RunTool("convert " + Quoted(plain) + " -resize 12x8! " + Quoted(thumb)));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string in = dir.File("in.jpg"), upright = dir.File("upright.pnm"), out = dir.File("out.jpg");
        const std::string stored = dir.File("stored.pnm");
        WriteFile(in, WithSegment(ReadFile(plain), ExifSegment(orientation, 96, 64, ReadFile(thumb))));
        ASSERT_EQ(Output("identify -format '%[EXIF:Orientation]' " + Quoted(in)), std::to_string(orientation));
        ASSERT_TRUE(RunTool("convert " + Quoted(in) + " -auto-orient " + Quoted(upright)));

        // --strip: upright pixels, no EXIF left to say otherwise.
        ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + " --strip -q 95 --force --quiet -o " + Quoted(out)));
        ExpectSamePicture(upright, out, 99.0);
        EXPECT_EQ(ExifProperties(out), "");

        // --auto-orient: upright, the tag 1, the GPS kept, the dimensions the upright picture's.
        ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + " --auto-orient -q 95 --force --quiet -o " + Quoted(out)));
        ExpectSamePicture(upright, out, 99.0);
        std::string exif = ExifProperties(out);
        EXPECT_NE(exif.find("exif:Orientation=1\n"), std::string::npos) << exif;
        EXPECT_NE(exif.find("exif:GPSLatitudeRef=N"), std::string::npos) << exif;
        const bool turned = orientation >= 5;
        EXPECT_NE(exif.find(std::string("exif:PixelXDimension=") + (turned ? "64" : "96")), std::string::npos) << exif;

        // Resized: upright, the tag 1, the new pixel dimensions, no thumbnail.
        const std::string small = dir.File("small.pnm");
        ASSERT_TRUE(RunTool("convert " + Quoted(upright) + " -filter Lanczos -resize 48x48 " + Quoted(small)));
        ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + " --max-side 48 -q 95 --force --quiet -o " + Quoted(out)));
        // Catmull-Rom against Lanczos on a picture this small and busy: about
        // 32 dB; a picture turned or flipped the wrong way gives under 15.
        ExpectSamePicture(small, out, 30.0);
        exif = ExifProperties(out);
        EXPECT_NE(exif.find("exif:Orientation=1\n"), std::string::npos) << exif;
        EXPECT_NE(exif.find(std::string("exif:PixelXDimension=") + (turned ? "32" : "48")), std::string::npos) << exif;
        EXPECT_NE(exif.find(std::string("exif:PixelYDimension=") + (turned ? "48" : "32")), std::string::npos) << exif;
        EXPECT_EQ(exif.find("JPEGInterchangeFormat"), std::string::npos) << exif;

        // --strip gps: every other tag as it was, the pixels as stored.
        ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + " --strip gps -q 95 --force --quiet -o " + Quoted(out)));
        exif = ExifProperties(out);
        EXPECT_EQ(exif.find("exif:GPS"), std::string::npos) << exif;
        EXPECT_NE(exif.find("exif:Orientation=" + std::to_string(orientation) + "\n"), std::string::npos) << exif;
        EXPECT_NE(exif.find("exif:PixelXDimension=96"), std::string::npos) << exif;
        EXPECT_NE(exif.find("JPEGInterchangeFormat"), std::string::npos) << exif;
        ASSERT_TRUE(RunTool("djpeg -pnm -outfile " + Quoted(stored) + " " + Quoted(in)));
        ExpectSamePicture(stored, out, 99.0);

        // --strip thumbnail: the thumbnail alone.
        ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + " --strip thumbnail -q 95 --force --quiet -o " + Quoted(out)));
        exif = ExifProperties(out);
        EXPECT_EQ(exif.find("JPEGInterchangeFormat"), std::string::npos) << exif;
        EXPECT_NE(exif.find("exif:GPSLatitudeRef=N"), std::string::npos) << exif;
        EXPECT_NE(exif.find("exif:Orientation=" + std::to_string(orientation) + "\n"), std::string::npos) << exif;

        // Nothing asked: the tag is kept, and the pixels as stored.
        ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + " -q 95 --force --quiet -o " + Quoted(out)));
        EXPECT_EQ(ExifProperties(out), ExifProperties(in));
        ExpectSamePicture(stored, out, 99.0);
    }
}

// A TIFF's own orientation tag: no JPEG file of ours carries it, so the
// pixels are always turned upright, asked or not, as ImageMagick's
// -auto-orient turns them.
TEST(OrientationOracle, EveryTiffOrientationComesOutUpright) {
    TempDir dir;
    const std::string tool = TARNWELL_CLI_PATH;
    const std::string plain = dir.File("plain.ppm");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("astronaut_512_c24.bmp")) + " -resize 96x64! " + Quoted(plain)));
    const char* const names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                 "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string in = dir.File("in.tif"), upright = dir.File("upright.pnm"), out = dir.File("out.jpg");
        ASSERT_TRUE(RunTool("convert " + Quoted(plain) + " -orient " + names[orientation - 1] + " " + Quoted(in)));
        ASSERT_EQ(Output("identify -format '%[orientation]' " + Quoted(in)), names[orientation - 1]);
        ASSERT_TRUE(RunTool("convert " + Quoted(in) + " -auto-orient " + Quoted(upright)));
        for (const char* asked : {"", " --auto-orient", " --strip"}) {
            SCOPED_TRACE(asked);
            ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + asked + " -q 95 --force --quiet -o " + Quoted(out)));
            ExpectSamePicture(upright, out, 99.0);
        }
        const std::string small = dir.File("small.pnm");
        ASSERT_TRUE(RunTool("convert " + Quoted(upright) + " -filter Lanczos -resize 48x48 " + Quoted(small)));
        ASSERT_TRUE(RunTool(tool + " encode " + Quoted(in) + " --max-side 48 -q 95 --force --quiet -o " + Quoted(out)));
        ExpectSamePicture(small, out, 30.0);  // as for the JPEG inputs above
    }
}

}  // namespace
}  // namespace tarnwell::test
