// Large inputs, which the tool maps or streams instead of reading whole, coded
// by the tool as cjpeg codes the same file: the same scan data at quality 75,
// for every kind of PGM/PPM sample and BMP row cjpeg reads, from a file and
// from standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_segments.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The tool's `encode -q 75` of `input` (read from standard input with
// `piped`); empty when it fails.
Bytes ToolCoding(const TempDir& dir, const std::string& input, bool grayscale, bool piped) {
    const std::string out = dir.File("ours.jpg");
    std::remove(out.c_str());
    std::vector<std::string> args = {"encode", piped ? "-" : input, "-q", "75", "-o", out};
    if (grayscale) args.push_back("--grayscale");
    std::FILE* in = std::fopen(input.c_str(), "rb");
    std::FILE* sink = std::fopen(dir.File("said.txt").c_str(), "wb");
    const int status = cli::RunCli(args, in, sink, sink);
    std::fclose(in);
    std::fclose(sink);
    return status == 0 ? ReadFile(out) : Bytes();
}

TEST(LargeInputs, ScanDataEqualsCjpegOfTheSameFile) {
    TempDir dir;
    const std::string source = dir.File("source.png");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("astronaut_512_c24.bmp")) + " -resize 1201x901! " + Quoted(source)));
    const struct {
        const char* name;
        const char* convert;  // ImageMagick's options and output format
        bool grayscale;       // --grayscale, against cjpeg -grayscale
    } kinds[] = {
        {"PPM 8-bit", "-depth 8 ppm", false},
        {"PPM 8-bit --grayscale", "-depth 8 ppm", true},
        {"PPM 16-bit", "-depth 16 ppm", false},
        {"PPM 10-bit (maxval 1023)", "-depth 10 ppm", false},
        {"PGM 8-bit", "-colorspace gray -depth 8 pgm", false},
        {"PGM 16-bit", "-colorspace gray -depth 16 pgm", false},
        {"BMP 24-bit, rows with fill bytes", "-type truecolor BMP3", false},
        {"BMP 24-bit, rows without", "-crop 1200x901+0+0 +repage -type truecolor BMP3", false},
        {"BMP 8-bit grey", "-crop 1200x901+0+0 +repage -colorspace gray -type grayscale BMP3", true},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string format = kind.convert;
        const std::string made = dir.File("made");
        ASSERT_TRUE(RunTool("convert " + Quoted(source) + " " + format.substr(0, format.rfind(' ') + 1) +
                            format.substr(format.rfind(' ') + 1) + ":" + Quoted(made)));
        ASSERT_GE(ReadFile(made).size(), size_t{1} << 20);  // mapped or streamed
        const std::string cjpeg = std::string("cjpeg -quality 75 ") + (kind.grayscale ? "-grayscale " : "") + Quoted(made);
        const std::string coded = Output(cjpeg);
        const JpegLayout reference = ReadJpegLayout(Bytes(coded.begin(), coded.end()));
        ASSERT_TRUE(reference.valid);
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(piped ? "from standard input" : "from the file");
            const JpegLayout ours = ReadJpegLayout(ToolCoding(dir, made, kind.grayscale, piped));
            ASSERT_TRUE(ours.valid);
            EXPECT_EQ(ours.width, reference.width);
            EXPECT_EQ(ours.height, reference.height);
            EXPECT_EQ(ours.components.size(), reference.components.size());
            EXPECT_TRUE(ours.scan == reference.scan);
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
