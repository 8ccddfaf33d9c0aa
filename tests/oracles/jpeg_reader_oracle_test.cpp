// ReadJpegImage checked against djpeg on files that cjpeg wrote: every pixel
// of ours equals djpeg's (same library, same default inverse transform), in
// the bitmap's bottom-up, blue-first layout. (PictureFormats compares what the
// readers give only through a coding at quality 75, which hides small errors.)
#include <gtest/gtest.h>

#include <sstream>

#include "picture/jpeg_reader.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {
namespace {

struct Pnm {
    int channels = 0, width = 0, height = 0;
    std::string pixels;  // top-down, red first
};

Pnm DjpegPixels(const std::string& jpeg) {
    const std::string out = Output("djpeg -pnm " + Quoted(jpeg));
    std::istringstream in(out);
    std::string magic;
    int maxValue = 0;
    Pnm pnm;
    in >> magic >> pnm.width >> pnm.height >> maxValue;
    in.get();  // the one whitespace byte before the pixels
    pnm.channels = magic == "P5" ? 1 : 3;
    pnm.pixels = out.substr(static_cast<size_t>(in.tellg()));
    return pnm;
}

TEST(JpegReaderOracle, EqualsDjpegOnCjpegFiles) {
    TempDir dir;
    const std::string jpeg = dir.File("theirs.jpg");
    const char* const pictures[] = {"coins_296_g8.bmp", "astronaut_200_c24.bmp"};
    for (const char* name : pictures) {
        for (const char* settings : {"-quality 75", "-quality 30 -progressive"}) {
            SCOPED_TRACE(std::string(name) + " " + settings);
            ASSERT_TRUE(RunTool(std::string("cjpeg ") + settings + " -outfile " + Quoted(jpeg) + " " +
                                Quoted(CorpusFile(name))));
            const std::vector<uint8_t> file = ReadFile(jpeg);
            DecodedImage ours;
            const ReadResult read = ReadJpegImage(file.data(), file.size(), ReadRequest{}, &ours);
            const Pnm theirs = DjpegPixels(jpeg);
            ASSERT_TRUE(read.ok) << read.reason;
            ASSERT_EQ(ours.width, theirs.width);
            ASSERT_EQ(ours.height, theirs.height);
            ASSERT_EQ(ours.components, theirs.channels);
            ASSERT_EQ(theirs.pixels.size(), static_cast<size_t>(ours.width * ours.height * ours.components));
            size_t differing = 0;
            for (int y = 0; y < ours.height; ++y) {
                const uint8_t* row = ours.TopRow(y);
                for (int x = 0; x < ours.width; ++x) {
                    for (int c = 0; c < ours.components; ++c) {
                        const int from = ours.components == 3 ? 2 - c : 0;  // ours blue first
                        const auto expected = static_cast<uint8_t>(
                            theirs.pixels[static_cast<size_t>((y * ours.width + x) * ours.components + c)]);
                        if (row[x * ours.components + from] != expected) ++differing;
                    }
                }
            }
            EXPECT_EQ(differing, 0u);
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
