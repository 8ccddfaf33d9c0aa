// The tool's readers against readers nobody here wrote: for pictures of every
// kind the tool reads, written by ImageMagick, Pillow, cjpeg, cwebp and
// img2webp, the scan the tool codes is the scan cjpeg codes from
// ImageMagick's (for JPEG inputs djpeg's, for WebP dwebp's) PPM of the same
// file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_segments.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The file our coder makes of `image` at quality 75.
Bytes Coded(const DecodedImage& image) {
    Bytes file;
    EXPECT_GT(EncodeBitmapToBuffer(CoderHeader(image), image.pixels.get(), 75, &file), 0);
    return file;
}

// A BMP's rows stored top-down: the same picture with a negative height.
void MakeTopDown(const std::string& path) {
    Bytes f = ReadFile(path);
    int32_t width = 0, height = 0;
    uint32_t offset = 0;
    uint16_t bits = 0;
    std::memcpy(&offset, &f[10], 4);
    std::memcpy(&width, &f[18], 4);
    std::memcpy(&height, &f[22], 4);
    std::memcpy(&bits, &f[28], 2);
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    Bytes rows(f.begin() + offset, f.begin() + offset + stride * static_cast<size_t>(height));
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(&f[offset + r * stride], &rows[(height - 1 - r) * stride], stride);
    }
    const int32_t negative = -height;
    std::memcpy(&f[22], &negative, 4);
    WriteFile(path, f);
}

// A 24-bit BMP made 32-bit BI_RGB with a fourth byte of zero in every pixel,
// as many writers leave it.
void MakeZeroAlpha32(const std::string& path) {
    const Bytes f = ReadFile(path);
    int32_t width = 0, height = 0;
    uint32_t offset = 0;
    std::memcpy(&offset, &f[10], 4);
    std::memcpy(&width, &f[18], 4);
    std::memcpy(&height, &f[22], 4);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    Bytes out(f.begin(), f.begin() + 54);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = &f[offset + y * stride + 3 * static_cast<size_t>(x)];
            out.insert(out.end(), {p[0], p[1], p[2], 0});
        }
    }
    const uint32_t offBits = 54, fileSize = static_cast<uint32_t>(out.size());
    const uint16_t bits = 32;
    std::memcpy(&out[2], &fileSize, 4);
    std::memcpy(&out[10], &offBits, 4);
    std::memcpy(&out[28], &bits, 2);
    WriteFile(path, out);
}

// A run-length coded 8-bit BMP of 20 x 6 with every kind of code: runs,
// literal pixels, an end of line before the row is full, a move right and up,
// and an end of picture before the last rows. The pixels the codes leave out
// show as ImageMagick shows them.
Bytes HandMadeRle8() {
    const Bytes codes = {
        5, 1, 0, 3, 2, 3, 4, 0,     // row 0: five of 1, then literal 2 3 4 (padded)
        10, 5, 0, 0,                 // row 0: ten of 5, end of line
        3, 6, 0, 2, 4, 1, 2, 7, 0, 0,  // row 1: three of 6, move 4 right 1 up, two of 7, end of line
        20, 8, 0, 0,                 // row 3: the whole row
        0, 1,                        // end of picture: rows 4 and 5 stay out
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // filling, as writers leave it
    };
    BitmapRecipe recipe{.width = 20, .height = 6, .bitCount = 8, .clrUsed = 16, .colorTableEntries = 16,
                        .compression = 1};
    Bytes f = BuildBitmap(recipe);
    f.resize(54 + 64);
    for (int i = 0; i < 16; ++i) {  // a palette of colours
        f[54 + 4 * i] = static_cast<uint8_t>(16 * i);
        f[54 + 4 * i + 1] = static_cast<uint8_t>(255 - 9 * i);
        f[54 + 4 * i + 2] = static_cast<uint8_t>(40 + 7 * i);
    }
    f.insert(f.end(), codes.begin(), codes.end());
    const uint32_t sizeImage = static_cast<uint32_t>(codes.size()), fileSize = static_cast<uint32_t>(f.size());
    std::memcpy(&f[2], &fileSize, 4);
    std::memcpy(&f[34], &sizeImage, 4);
    return f;
}

struct Kind {
    const char* name;
    const char* make;       // shell command: %in is the source picture, %out the file made
    const char* reference;  // "magick": ImageMagick's PPM; "djpeg": djpeg's
    bool grayscale = false; // read with --grayscale, against cjpeg -grayscale
    void (*edit)(const std::string&) = nullptr;
    // 16-bit samples: the pixels within one level of ImageMagick's 8-bit
    // reading, which rounds a little differently from cjpeg's.
    bool withinOneLevel = false;
    int32_t page = 1;  // the page or frame read (--page)
    // With reference "command": the shell command that writes the reference
    // PNM of %made to %ref.
    const char* referenceCommand = nullptr;
};

std::string Expand(std::string text, const std::string& in, const std::string& out) {
    for (size_t at; (at = text.find("%in")) != std::string::npos;) text.replace(at, 3, Quoted(in));
    for (size_t at; (at = text.find("%out")) != std::string::npos;) text.replace(at, 4, Quoted(out));
    return text;
}

// The command that writes the reference PNM of `made` to `ref`.
std::string ReferenceCommand(const Kind& kind, const std::string& made, const std::string& ref, bool grey) {
    const std::string reference = kind.reference;
    if (reference == "djpeg") return "djpeg -pnm " + Quoted(made) + " > " + Quoted(ref);
    if (reference == "command") {
        std::string text = kind.referenceCommand;
        for (size_t at; (at = text.find("%made")) != std::string::npos;) text.replace(at, 5, Quoted(made));
        for (size_t at; (at = text.find("%ref")) != std::string::npos;) text.replace(at, 4, Quoted(ref));
        return text;
    }
    // ImageMagick writes a grey picture as PGM; one of an 8-bit depth keeps it so.
    return "convert " + Quoted(made + "[" + std::to_string(kind.page - 1) + "]") +
           " -background white -flatten -depth 8 " + (grey && !kind.grayscale ? "pgm:" : "ppm:") + Quoted(ref);
}

const Kind kKinds[] = {
    {"BMP3 24-bit", "convert %in -type truecolor BMP3:%out", "magick"},
    {"BMP 24-bit, 124-byte header", "convert %in BMP:%out", "magick"},
    {"OS/2 1.x 24-bit", "convert %in BMP2:%out", "magick"},
    {"OS/2 1.x 8-bit palette", "convert %in -colors 100 BMP2:%out", "magick"},
    {"BMP3 top-down 24-bit", "convert %in -flip -type truecolor BMP3:%out", "magick", false, MakeTopDown},
    {"BMP3 top-down 8-bit palette", "convert %in -flip -colors 50 -compress none BMP3:%out", "magick", false, MakeTopDown},
    {"BMP3 8-bit colour palette", "convert %in -colors 200 -type palette BMP3:%out", "magick"},
    {"BMP3 8-bit grey palette", "convert %in -colorspace gray -type grayscale BMP3:%out", "magick"},
    {"BMP3 4-bit palette", "convert %in -colors 16 BMP3:%out", "magick"},
    {"BMP3 1-bit", "convert %in -monochrome BMP3:%out", "magick"},
    {"BMP3 RLE8", "convert %in -colors 200 -compress RLE -type palette BMP3:%out", "magick"},
    {"BMP3 RLE4", "convert %in -colors 16 -compress RLE BMP3:%out", "magick"},
    {"BMP 16-bit 5-6-5", "convert %in -define bmp:subtype=RGB565 BMP:%out", "magick"},
    {"BMP 16-bit 5-5-5", "convert %in -define bmp:subtype=RGB555 BMP:%out", "magick"},
    {"BMP 32-bit colour masks", "convert %in -define bmp:subtype=ARGB32 BMP:%out", "magick"},
    {"BMP 32-bit, alpha bytes all zero", "convert %in -type truecolor BMP3:%out", "magick", false, MakeZeroAlpha32},
    {"Pillow BMP 24-bit", "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], \"BMP\")' %in %out", "magick"},
    {"BMP3 24-bit --grayscale", "convert %in -type truecolor BMP3:%out", "magick", true},
    {"BMP3 8-bit colour palette --grayscale", "convert %in -colors 200 -type palette BMP3:%out", "magick", true},
    {"PPM 8-bit", "convert %in -depth 8 ppm:%out", "magick"},
    {"PPM 16-bit", "convert %in -depth 16 ppm:%out", "magick"},
    {"PGM 8-bit", "convert %in -colorspace gray -depth 8 pgm:%out", "magick"},
    {"PGM 16-bit", "convert %in -colorspace gray -depth 16 pgm:%out", "magick", false, nullptr, true},
    {"PNG RGB 8-bit", "convert %in png24:%out", "magick"},
    {"PNG RGB 16-bit", "convert %in -depth 16 png48:%out", "magick"},
    {"PNG RGBA 8-bit, opaque", "convert %in -alpha set png32:%out", "magick"},
    {"PNG grey 8-bit", "convert %in -colorspace gray -depth 8 %out", "magick"},
    {"PNG grey 16-bit", "convert %in -colorspace gray -depth 16 %out", "magick", false, nullptr, true},
    {"PNG palette 8-bit", "convert %in -colors 200 png8:%out", "magick"},
    {"PNG interlaced", "convert %in -interlace PNG png24:%out", "magick"},
    // Transparency laid over white: within one level of ImageMagick's -flatten.
    {"PNG RGBA, alpha 60 %", "convert %in -alpha set -channel A -evaluate set 60% +channel png32:%out", "magick",
     false, nullptr, true},
    {"PNG RGBA 16-bit, alpha 30 %", "convert %in -alpha set -channel A -evaluate set 30% +channel -depth 16 png64:%out",
     "magick", false, nullptr, true},
    {"BMP 32-bit, alpha 50 %", "convert %in -alpha set -channel A -evaluate set 50% +channel -define bmp:subtype=ARGB32 BMP:%out",
     "magick", false, nullptr, true},
    {"PNG RGB --grayscale", "convert %in png24:%out", "magick", true},
    {"Pillow PNG 1-bit", "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"1\").save(sys.argv[2], \"PNG\")' %in %out", "magick"},
    {"Pillow PNG 4-bit palette", "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"P\", palette=Image.ADAPTIVE, colors=16).save(sys.argv[2], \"PNG\", bits=4)' %in %out", "magick"},
    {"Pillow PNG grey and alpha, opaque", "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"LA\").save(sys.argv[2], \"PNG\")' %in %out", "magick"},
    {"JPEG baseline (cjpeg)", "convert %in ppm:- | cjpeg -quality 85 > %out", "djpeg"},
    {"JPEG progressive (cjpeg)", "convert %in ppm:- | cjpeg -progressive -quality 85 > %out", "djpeg"},
    {"JPEG grey (cjpeg)", "convert %in ppm:- | cjpeg -grayscale -quality 85 > %out", "djpeg"},
    {"JPEG with restart markers", "convert %in ppm:- | cjpeg -restart 2 -quality 85 > %out", "djpeg"},
    {"JPEG 4:4:4 (ImageMagick)", "convert %in -sampling-factor 1x1 -quality 90 jpeg:%out", "djpeg"},
    {"JPEG --grayscale", "convert %in ppm:- | cjpeg -quality 85 > %out", "djpeg", true},
    {"TIFF 8-bit RGB", "convert %in -compress None tiff:%out", "magick"},
    {"TIFF LZW", "convert %in -compress LZW tiff:%out", "magick"},
    {"TIFF Deflate", "convert %in -compress Zip tiff:%out", "magick"},
    {"TIFF PackBits", "convert %in -compress RLE tiff:%out", "magick"},
    {"TIFF JPEG", "convert %in -compress JPEG -quality 90 tiff:%out", "magick"},
    {"TIFF 16-bit RGB, big-endian", "convert %in -depth 16 -endian MSB -compress None tiff:%out", "magick"},
    {"TIFF 16-bit RGB Deflate", "convert %in -depth 16 -compress Zip tiff:%out", "magick"},
    {"TIFF 8-bit grey", "convert %in -colorspace gray -compress LZW tiff:%out", "magick"},
    {"TIFF 16-bit grey", "convert %in -colorspace gray -depth 16 -compress Zip tiff:%out", "magick", false, nullptr, true},
    {"TIFF 1-bit", "convert %in -colorspace gray -type Bilevel -compress None tiff:%out", "magick"},
    {"TIFF CCITT Group 4", "convert %in -monochrome -compress Group4 tiff:%out", "magick"},
    {"TIFF CCITT Group 3", "convert %in -monochrome -compress Fax tiff:%out", "magick"},
    {"TIFF tiled", "convert %in -define tiff:tile-geometry=16x16 -compress Zip tiff:%out", "magick"},
    {"TIFF separate planes", "convert %in -interlace Plane -compress None tiff:%out", "magick"},
    {"TIFF RGBA, alpha 50 %", "convert %in -alpha set -channel A -evaluate set 50% +channel -compress Zip tiff:%out",
     "magick", false, nullptr, true},
    // ImageMagick reads back a palette TIFF it wrote in other colours than its palette's: Pillow's
    // indices through the file's 16-bit palette, rounded to 8 bits.
    {"TIFF 4-bit palette", "convert %in -colors 16 -type Palette -compress LZW tiff:%out", "command", false, nullptr,
     false, 1, "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); m = im.tag_v2[320]; "
               "n = len(m) // 3; c = [(v + 128) // 257 for v in m]; "
               "Image.frombytes(\"RGB\", im.size, bytes(b for i in im.getdata() for b in (c[i], c[n + i], c[2 * n + i])))"
               ".save(sys.argv[2], \"PPM\")' %made %ref"},
    {"TIFF page 2 of 2", "convert %in -flop %out.flop.png && convert %in %out.flop.png tiff:%out", "magick", false,
     nullptr, false, 2},
    {"WebP lossy (cwebp)", "cwebp -quiet -q 80 %in -o %out", "command", false, nullptr, false, 1,
     "dwebp -quiet %made -ppm -o %ref"},
    {"WebP lossless (cwebp)", "cwebp -quiet -lossless %in -o %out", "command", false, nullptr, false, 1,
     "dwebp -quiet %made -ppm -o %ref"},
    {"WebP alpha 60 % (cwebp)", "convert %in -alpha set -channel A -evaluate set 60% +channel %out.png && cwebp -quiet -q 80 %out.png -o %out",
     "command", false, nullptr, false, 1, "dwebp -quiet %made -pam -o %ref.pam && convert %ref.pam -background white -flatten ppm:%ref"},
    {"WebP animation, frame 2 (img2webp)", "convert %in -negate %out.2.png && img2webp -lossless %in %out.2.png -o %out",
     "command", false, nullptr, false, 2, "convert %made.2.png ppm:%ref"},
    {"GIF", "convert %in -colors 200 gif:%out", "magick"},
    {"GIF interlaced", "convert %in -colors 64 -interlace GIF gif:%out", "magick"},
    {"GIF grey palette", "convert %in -colorspace gray -colors 32 gif:%out", "magick"},
    {"GIF transparent corner", "convert %in -alpha set -fill none -draw 'point 0,0' -colors 60 gif:%out", "magick"},
    {"GIF animation, frame 3", "convert %in -flop %out.flop.png && convert %in %out.flop.png %in gif:%out", "magick",
     false, nullptr, false, 3},
};

// One kind made from `source`: what the tool reads is what an independent
// reader reads, compared by cjpeg's scan of it (or within one level).
void CheckKind(const Kind& kind, const std::string& source, const TempDir& dir) {
    const std::string made = dir.File("made"), ppm = dir.File("reference.pnm");
    ASSERT_TRUE(RunTool(Expand(kind.make, source, made)));
    if (kind.edit != nullptr) kind.edit(made);
    const Bytes bytes = ReadFile(made);
    DecodedImage image;
    ReadRequest request;
    request.grayscale = kind.grayscale;
    request.page = kind.page;
    const ReadResult read = ReadImage(bytes.data(), bytes.size(), request, &image);
    ASSERT_TRUE(read.ok) << read.reason;
    const bool grey = image.components == 1;
    ASSERT_TRUE(RunTool(ReferenceCommand(kind, made, ppm, grey)));
    if (kind.withinOneLevel) {
        const Bytes theirs = ReadFile(ppm);
        const size_t n = image.RowBytes() * static_cast<size_t>(image.height);
        ASSERT_GE(theirs.size(), n);
        const uint8_t* samples = theirs.data() + theirs.size() - n;  // behind the header
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t* ours = image.TopRow(y);
            for (size_t k = 0; k < image.RowBytes(); ++k) {
                // Ours: blue, green, red; the PPM's: red, green, blue.
                const size_t theirsAt = grey ? k : k - k % 3 + (2 - k % 3);
                ASSERT_LE(std::abs(ours[k] - samples[y * image.RowBytes() + theirsAt]), 1) << y << " " << k;
            }
        }
        return;
    }
    const std::string cjpeg = std::string("cjpeg -quality 75 ") + (kind.grayscale ? "-grayscale " : "") + Quoted(ppm);
    const std::string coded = Output(cjpeg);
    const JpegLayout reference = ReadJpegLayout(Bytes(coded.begin(), coded.end()));
    const JpegLayout ours = ReadJpegLayout(Coded(image));
    ASSERT_TRUE(reference.valid);
    ASSERT_TRUE(ours.valid);
    EXPECT_EQ(ours.width, reference.width);
    EXPECT_EQ(ours.height, reference.height);
    EXPECT_EQ(ours.components.size(), reference.components.size());
    EXPECT_TRUE(ours.scan == reference.scan);
}

TEST(PictureFormats, ScanDataEqualsCjpegOfAnIndependentReading) {
    TempDir dir;
    // Odd sides of no multiple of 8 or 16, and pictures down to one pixel.
    const std::string sources[] = {dir.File("203x117.png"), dir.File("17x5.png"), dir.File("1x1.png")};
    const std::string corpus = Quoted(CorpusFile("coffee_400_c24.bmp"));
    ASSERT_TRUE(RunTool("convert " + corpus + " -crop 203x117+60+90 +repage " + Quoted(sources[0])));
    ASSERT_TRUE(RunTool("convert " + corpus + " -resize 17x5! " + Quoted(sources[1])));
    ASSERT_TRUE(RunTool("convert " + corpus + " -resize 1x1! " + Quoted(sources[2])));
    size_t index = 0;
    for (const Kind& kind : kKinds) {
        // Every kind at 203 x 117, and at one of the two small sizes in turn.
        for (const std::string& source : {sources[0], sources[1 + index++ % 2]}) {
            SCOPED_TRACE(std::string(kind.name) + " from " + source);
            CheckKind(kind, source, dir);
        }
    }
}

// The readers of TIFF, WebP and GIF on a photograph of 4001 x 2667 pixels,
// the size of a scan or a camera's picture.
TEST(PictureFormats, LargePicturesOfTheScanAndWebFormats) {
    TempDir dir;
    const std::string source = dir.File("4001x2667.png");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("astronaut_512_c24.bmp")) + " -resize 4001x2667! " + Quoted(source)));
    for (const Kind& kind : kKinds) {
        const std::string name = kind.name;
        if (name != "TIFF LZW" && name != "TIFF 16-bit RGB Deflate" && name != "TIFF CCITT Group 4" &&
            name != "WebP lossy (cwebp)" && name != "GIF") {
            continue;
        }
        SCOPED_TRACE(name);
        CheckKind(kind, source, dir);
    }
}

// The pixels a run-length coded BMP leaves out (cut rows, moves across the
// picture) are the ones ImageMagick shows for them.
TEST(PictureFormats, RunLengthGapsShowAsImageMagickShowsThem) {
    TempDir dir;
    const std::string path = dir.File("rle8.bmp"), ppm = dir.File("rle8.ppm");
    WriteFile(path, HandMadeRle8());
    ASSERT_TRUE(RunTool("convert " + Quoted(path) + " -depth 8 ppm:" + Quoted(ppm)));
    const Bytes theirs = ReadFile(ppm);
    const Bytes bytes = ReadFile(path);
    DecodedImage image;
    ASSERT_TRUE(ReadImage(bytes.data(), bytes.size(), ReadRequest{}, &image).ok);
    ASSERT_EQ(image.components, 3);
    ASSERT_GE(theirs.size(), 20u * 6 * 3);
    const uint8_t* rgb = theirs.data() + theirs.size() - 20 * 6 * 3;  // behind the PPM header
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
            const uint8_t* ours = image.TopRow(y) + 3 * x;
            const uint8_t* them = rgb + (y * 20 + x) * 3;
            EXPECT_EQ(ours[2], them[0]);
            EXPECT_EQ(ours[1], them[1]);
            EXPECT_EQ(ours[0], them[2]);
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
