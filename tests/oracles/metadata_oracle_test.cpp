// What the tool keeps of its inputs' metadata, read back by other programs:
// a BMP's file is cjpeg's whole file (its pixels per metre become cjpeg's
// JFIF density), a JPEG's comment, XMP and density and a PNG's pHYs survive
// as ImageMagick reads them, --strip KIND leaves out only that kind, and a
// picture whose metadata alone fills the --max-size limit is refused with
// the kinds that would free it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/corpus_file.h"
#include "tests/support/png_builder.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kTool = TARNWELL_CLI_PATH;

// `jpeg` with the marker segment `marker` of `body` behind its first segment.
Bytes WithSegment(const Bytes& jpeg, uint8_t marker, const std::string& body) {
    const size_t at = 4 + (size_t{jpeg[4]} << 8 | jpeg[5]);
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    const size_t n = body.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)});
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

TEST(MetadataOracle, ABitmapsFileIsCjpegsWholeFile) {
    TempDir dir;
    const std::string scan = dir.File("scan300.bmp");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("coffee_400_c24.bmp")) +
                        " -density 300 -units PixelsPerInch BMP3:" + Quoted(scan)));
    const std::string inputs[] = {CorpusFile("coffee_400_c24.bmp"), CorpusFile("astronaut_200_c24.bmp"),
                                  CorpusFile("camera_512_g8.bmp"), scan};
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        const std::string ours = dir.File("ours.jpg"), theirs = dir.File("theirs.jpg");
        ASSERT_TRUE(RunTool(kTool + " encode " + Quoted(in) + " -q 75 --force --quiet -o " + Quoted(ours)));
        ASSERT_TRUE(RunTool("cjpeg -quality 75 -outfile " + Quoted(theirs) + " " + Quoted(in)));
        EXPECT_TRUE(ReadFile(ours) == ReadFile(theirs));
    }
    // 300 dpi is 11811 pixels per metre: cjpeg's 118 dots per cm.
    const std::string ours = dir.File("ours.jpg");
    ASSERT_TRUE(RunTool(kTool + " encode " + Quoted(scan) + " -q 75 --force --quiet -o " + Quoted(ours)));
    EXPECT_EQ(Output("identify -format '%x %y %U' " + Quoted(ours)), "118 118 PixelsPerCentimeter");
}

TEST(MetadataOracle, CommentsXmpAndResolutionAreKeptAndStrippedByKind) {
    TempDir dir;
    const std::string plain = dir.File("plain.jpg"), in = dir.File("in.jpg"), out = dir.File("out.jpg");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("coffee_400_c24.bmp")) +
                        " -density 300 -units PixelsPerInch -quality 90 " + Quoted(plain)));
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-"
                            "syntax-ns#\"><rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
                            "</rdf:RDF></x:xmpmeta>";
    Bytes file = WithSegment(ReadFile(plain), 0xE1, std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xmp);
    file = WithSegment(file, 0xFE, "scanned at the library");
    WriteFile(in, file);
    const std::string xmpOut = dir.File("out.xmp");
    const auto run = [&](const std::string& options) {
        return RunTool(kTool + " encode " + Quoted(in) + " -q 75 --force --quiet " + options + " -o " + Quoted(out));
    };
    ASSERT_TRUE(run(""));
    EXPECT_EQ(Output("identify -format '%c|%x %y %U' " + Quoted(out)), "scanned at the library|300 300 PixelsPerInch");
    ASSERT_TRUE(RunTool("convert " + Quoted(out) + " XMP:" + Quoted(xmpOut)));
    const Bytes kept = ReadFile(xmpOut);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), xmp);

    ASSERT_TRUE(run("--strip xmp"));
    EXPECT_FALSE(RunTool("convert " + Quoted(out) + " XMP:" + Quoted(dir.File("none.xmp"))));
    EXPECT_EQ(Output("identify -format '%c' " + Quoted(out)), "scanned at the library");
    ASSERT_TRUE(run("--strip=comment,xmp"));
    EXPECT_EQ(Output("identify -format '%c|%x' " + Quoted(out)), "|300");
    // --strip alone leaves out the resolution too.
    ASSERT_TRUE(run("--strip"));
    EXPECT_EQ(Output("identify -format '%c|%U' " + Quoted(out)), "|Undefined");

    // A PNG's pHYs, a TIFF's resolution.
    const std::string png = dir.File("in.png"), tiff = dir.File("in.tif");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("coffee_400_c24.bmp")) +
                        " -density 118 -units PixelsPerCentimeter " + Quoted(png)));
    ASSERT_TRUE(RunTool(kTool + " encode " + Quoted(png) + " -q 75 --force --quiet -o " + Quoted(out)));
    EXPECT_EQ(Output("identify -format '%x %y %U' " + Quoted(out)), "118 118 PixelsPerCentimeter");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("coffee_400_c24.bmp")) +
                        " -density 240x180 -units PixelsPerInch -compress LZW " + Quoted(tiff)));
    ASSERT_TRUE(RunTool(kTool + " encode " + Quoted(tiff) + " -q 75 --force --quiet -o " + Quoted(out)));
    EXPECT_EQ(Output("identify -format '%x %y %U' " + Quoted(out)), "240 180 PixelsPerInch");

    // A PNG's XMP, in its iTXt chunk "XML:com.adobe.xmp" (uncompressed, no language).
    PngBytes itxt(std::begin("XML:com.adobe.xmp"), std::end("XML:com.adobe.xmp"));  // with its zero byte
    itxt.insert(itxt.end(), {0, 0, 0, 0});  // not compressed, method 0, empty language and keyword
    itxt.insert(itxt.end(), xmp.begin(), xmp.end());
    PngBytes rows;
    for (int y = 0; y < 8; ++y) {
        rows.push_back(0);  // filter: none
        for (int x = 0; x < 8; ++x) rows.push_back(static_cast<uint8_t>(x * 30 + y));
    }
    // Before the picture's data, and behind it, where libpng reads it only at the end of the rows (a file
    // read that stopped at the rows lost it).
    PngBytes behind = BuildPng(8, 8, 8, 0, Deflated(rows));
    PngBytes chunk;
    PngChunk(chunk, "iTXt", itxt);
    behind.insert(behind.end() - 12, chunk.begin(), chunk.end());  // before IEND's 12 bytes
    for (const PngBytes& made : {BuildPng(8, 8, 8, 0, Deflated(rows), {{"iTXt", itxt}}), behind}) {
        WriteFile(png, made);
        ASSERT_TRUE(RunTool(kTool + " encode " + Quoted(png) + " -q 75 --force --quiet -o " + Quoted(out)));
        ASSERT_TRUE(RunTool("convert " + Quoted(out) + " XMP:" + Quoted(xmpOut)));
        const Bytes fromPng = ReadFile(xmpOut);
        EXPECT_EQ(std::string(fromPng.begin(), fromPng.end()), xmp);
    }
}

// The metadata counts against --max-size; when it alone fills the limit,
// nothing is written and the message names the kinds to strip.
TEST(MetadataOracle, MetadataAloneOverTheLimitIsRefusedWithTheKindsThatFreeIt) {
    TempDir dir;
    const std::string plain = dir.File("plain.jpg"), in = dir.File("in.jpg"), out = dir.File("out.jpg");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("coffee_400_c24.bmp")) + " -quality 90 " + Quoted(plain)));
    WriteFile(in, WithSegment(ReadFile(plain), 0xFE, std::string(30000, 'c')));
    const std::string err = dir.File("err.txt");
    const int status = std::system((kTool + " encode " + Quoted(in) + " --max-size 20 -o " + Quoted(out) + " 2>" +
                                    Quoted(err)).c_str());
    EXPECT_NE(status, 0);
    EXPECT_FALSE(FileExists(out));
    const Bytes said = ReadFile(err);
    const std::string text(said.begin(), said.end());
    EXPECT_NE(text.find("its kept metadata alone is 30 004 bytes (comment 30 004), not less than the limit of 20 480 "
                        "bytes: --strip comment frees it; nothing written"),
              std::string::npos)
        << text;
    ASSERT_TRUE(RunTool(kTool + " encode " + Quoted(in) + " --max-size 20 --strip comment --quiet -o " + Quoted(out)));
    EXPECT_LE(ReadFile(out).size(), 20480u);
}

}  // namespace
}  // namespace tarnwell::test
