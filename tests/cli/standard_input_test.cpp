// The same bytes on standard input and in a file: the same result and the
// same words (the name aside), for every format the tool reads, whole, cut
// short, or followed by bytes that are no part of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/png_builder.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Cut(Bytes b, size_t less) {
    b.resize(b.size() - less);
    return b;
}

// An 8-bit grey PNG of `side` x `side`.
Bytes GreyPng(uint32_t side) {
    Bytes rows;
    for (uint32_t y = 0; y < side; ++y) {
        rows.push_back(0);  // no filter
        for (uint32_t x = 0; x < side; ++x) rows.push_back(static_cast<uint8_t>(x * 7 + y * 3));
    }
    return test::BuildPng(side, side, 8, 0, test::Deflated(rows));
}

// A PNG whose header claims `width` x `height` grey pixels and whose data
// ends there: no IDAT, no IEND.
Bytes ClaimingPng(uint32_t width, uint32_t height) {
    Bytes png = test::BuildPng(width, height, 8, 0, {});
    png.resize(8 + 25);  // the signature and IHDR
    return png;
}

Bytes Ppm(const std::string& header, size_t sampleBytes) {
    Bytes b = Text(header);
    for (size_t i = 0; i < sampleBytes; ++i) b.push_back(static_cast<uint8_t>(i * 13));
    return b;
}

// An 8 x 2 run-length coded BMP of two palette entries: a row of each.
Bytes RunLengthBmp() {
    Bytes bmp = test::BuildBitmap({.width = 8, .height = 2, .clrUsed = 2, .colorTableEntries = 2, .compression = 1});
    bmp.resize(54 + 8);
    const Bytes codes = {8, 1, 0, 0, 8, 0, 0, 1};  // eight of 1, end of line, eight of 0, end of picture
    bmp.insert(bmp.end(), codes.begin(), codes.end());
    const uint32_t fileSize = static_cast<uint32_t>(bmp.size()), sizeImage = static_cast<uint32_t>(codes.size());
    std::memcpy(&bmp[2], &fileSize, 4);
    std::memcpy(&bmp[34], &sizeImage, 4);
    return bmp;
}

struct Said {
    int status;
    std::string out, err;
};

class StandardInputTest : public ::testing::Test {
protected:
    // `args` with "%" standing for the input: `input` itself, or "-" with
    // `stdinPath` as standard input. The input's name is replaced by "NAME".
    Said Run(std::vector<std::string> args, const std::string& input, const std::string& stdinPath) {
        for (auto& a : args) {
            if (a == "%") a = stdinPath.empty() ? input : "-";
        }
        const std::string outPath = dir.File("out.txt"), errPath = dir.File("err.txt");
        std::FILE* in = std::fopen(stdinPath.empty() ? input.c_str() : stdinPath.c_str(), "rb");
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        std::FILE* err = std::fopen(errPath.c_str(), "wb");
        const int status = RunCli(args, in, out, err);
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        Bytes o = test::ReadFile(outPath);
        const Bytes e = test::ReadFile(errPath);
        if (std::FILE* coded = std::fopen(dir.File("out.jpg").c_str(), "rb")) {
            std::fclose(coded);
            const Bytes jpg = test::ReadFile(dir.File("out.jpg"));
            o.insert(o.end(), jpg.begin(), jpg.end());
            std::remove(dir.File("out.jpg").c_str());
        }
        Said said{status, std::string(o.begin(), o.end()), std::string(e.begin(), e.end())};
        const std::string name = stdinPath.empty() ? input : std::string("standard input");
        for (std::string* s : {&said.out, &said.err}) {
            for (size_t at; (at = s->find(name)) != std::string::npos;) s->replace(at, name.size(), "NAME");
        }
        return said;
    }
    // A JPEG the tool itself writes from a BMP of `side` x `side`.
    Bytes Jpeg(int side) {
        const std::string bmp = dir.File("p.bmp"), out = dir.File("p.jpg");
        test::WriteFile(bmp, test::BuildBitmap({.width = side, .height = side}));
        std::FILE* sink = std::fopen(dir.File("sink.txt").c_str(), "wb");
        const int status = RunCli({"encode", bmp, "-q", "80", "-o", out}, sink, sink);
        std::fclose(sink);
        return status == 0 ? test::ReadFile(out) : Bytes();
    }

    test::TempDir dir;
};

TEST_F(StandardInputTest, PipeAndFileOfTheSameBytesAgree) {
    const Bytes junk(5000, 0x5A);
    const Bytes ppm = Ppm("P6\n# made by hand\n32 16\n255\n", 32 * 16 * 3);
    const Bytes pgm16 = Ppm("P5 16 16 1000\n", 16 * 16 * 2);
    const Bytes jpeg = Jpeg(64);
    ASSERT_GT(jpeg.size(), 100u);
    const Bytes png = GreyPng(40);
    const Bytes blackRows(41 * 40, 0);  // 40 rows of a filter byte and 40 samples
    const Bytes withProfile =
        test::BuildPng(40, 40, 8, 0, test::Deflated(blackRows), {{"iCCP", {'p', 0, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1}}});
    const Bytes bomb = test::BuildPng(40, 40, 8, 0, test::DeflatedThenZeros(blackRows, uint64_t{64} << 20));
    const Bytes greyArithmetic = test::BuildJpeg({.width = 149, .height = 149, .space = JCS_GRAYSCALE, .components = 1, .arithmetic = true});
    const Bytes bmp = test::BuildBitmap({.width = 24, .height = 16, .bitCount = 24, .clrUsed = 0});
    Bytes bmpPastEnd = test::BuildBitmap({.width = 16, .height = 16});
    bmpPastEnd[10] = 0xF0, bmpPastEnd[11] = bmpPastEnd[12] = bmpPastEnd[13] = 0xFF;  // bfOffBits 0xFFFFFFF0
    struct Case {
        const char* name;
        Bytes file;
        Bytes after;  // on the pipe only, after the file's bytes
        const char* said = "";  // what each run says of it, both ways
    };
    const Case cases[] = {
        {"PPM", ppm, {}},
        {"PPM, then other bytes", ppm, junk},
        {"PPM cut in its pixels", Cut(ppm, 100), {}},
        {"PPM cut in its header", Text("P6\n# made by hand\n32 1"), {}},
        {"PPM with a maxval of 0", Ppm("P6 4 4 0\n", 48), junk},
        {"PGM of 16-bit samples", pgm16, junk},
        {"PGM with a header comment longer than the first read", Ppm("P5\n#" + std::string(9000, 'c') + "\n8 8 255\n", 64), {}},
        {"PPM claiming 4000 x 4000, cut", Ppm("P6 4000 4000 255\n", 10), {}},
        // Large enough for a file to be read at its offsets on several threads (a pipe streams it).
        {"large PPM", Ppm("P6 1300 1100 255\n", 1300 * 1100 * 3), junk},
        {"large PGM cut in its pixels", Ppm("P5 2100 2000 255\n", 2100 * 2000 - 1234567), {}},
        {"BMP", bmp, {}},
        {"BMP, then other bytes", bmp, junk},
        {"BMP cut in its pixels", Cut(bmp, 100), {}},
        {"BMP whose pixels start past its end", bmpPastEnd, {}},
        {"BMP of runs, then other bytes", RunLengthBmp(), junk},
        {"large BMP, mapped as a file", test::BuildBitmap({.width = 640, .height = 600, .bitCount = 24, .clrUsed = 0}), junk},
        {"PNG", png, junk},
        {"PNG cut", Cut(png, 30), {}},
        {"PNG claiming 60000 x 60000", ClaimingPng(60000, 60000), {}},
        {"JPEG", jpeg, junk},
        {"JPEG cut", Cut(jpeg, jpeg.size() / 2), {}},
        {"arithmetic JPEG cut, an end marker behind the cut", Joined(Cut(greyArithmetic, greyArithmetic.size() / 2), {0xFF, 0xD9}), {},
         "NAME: incomplete: its arithmetic-coded data ends near row 73 of 149\n"},
        {"progressive JPEG cut after its second scan", test::CutAfterScan(test::BuildJpeg({.progressive = true}), 2), junk,
         "NAME: incomplete: its progressive scans stop before every coefficient is sent in full"},
        {"arithmetic JPEG with garbage in its scan", test::GarbageInScan(greyArithmetic, 40), junk,
         "NAME: damaged: Corrupt JPEG data: "},
        {"JPEG whose ICC profile lacks a segment", test::WithIccSegments(jpeg, Bytes(70000, 9), 65519, {2}), junk,
         "NAME: its ICC profile lacks segment 1 of 2; it is left out\n"},
        {"PNG whose iCCP chunk fails its CRC", test::SpoilChunkCrc(withProfile, "iCCP"), junk,
         "NAME: damaged: its iCCP chunk fails its check\n"},
        {"PNG whose data inflates to 64 MB", bomb, junk, "NAME: damaged: its image data holds more than its 40 x 40 pixels\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("input"), piped = dir.File("piped");
        test::WriteFile(file, c.file);
        test::WriteFile(piped, Joined(c.file, c.after));
        for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "%"},
                                                     std::vector<std::string>{"info", "%", "--max-pixels", "100"},
                                                     std::vector<std::string>{"encode", "%", "-q", "75", "-o", dir.File("out.jpg")}}) {
            const Said fromFile = Run(args, file, ""), fromPipe = Run(args, file, piped);
            EXPECT_EQ(fromPipe.status, fromFile.status) << args[0];
            EXPECT_EQ(fromPipe.out, fromFile.out) << args[0];
            EXPECT_EQ(fromPipe.err, fromFile.err) << args[0];
            if (std::find(args.begin(), args.end(), "--max-pixels") == args.end()) {  // which refuses them all first
                EXPECT_NE(fromFile.err.find(c.said), std::string::npos) << args[0] << ": " << fromFile.err;
            }
        }
    }
}

// Guards against reading a pipe to its end before decoding: a picture
// followed by endless bytes was held whole, and never ended. What the tool
// takes from standard input is the picture, and at most one read's chunk
// more; the stream's position afterwards tells how far it went.
TEST_F(StandardInputTest, ReadsNoFurtherThanThePicture) {
    constexpr size_t kChunk = 65536, kTail = 4 * kChunk;
    const Bytes bmp = test::BuildBitmap({.width = 64, .height = 64});
    const Bytes jpeg = Jpeg(256);
    ASSERT_GT(jpeg.size(), 1000u);
    const struct {
        const char* name;
        Bytes picture;
        bool coded;
    } cases[] = {
        {"BMP", bmp, true},
        {"PPM", Ppm("P6 32 16 255\n", 32 * 16 * 3), true},
        {"PNG", GreyPng(100), true},
        {"PNG cut in its data", Cut(GreyPng(100), GreyPng(100).size() / 2), false},
        {"JPEG", jpeg, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What follows the picture on the pipe: zeros. (A JPEG cut short
        // would take them as its coded data, as it would in a file.)
        const std::string piped = dir.File("piped");
        test::WriteFile(piped, Joined(c.picture, Bytes(kTail, 0)));
        std::FILE* in = std::fopen(piped.c_str(), "rb");
        std::FILE* sink = std::fopen(dir.File("sink.txt").c_str(), "wb");
        const int status = RunCli({"encode", "-", "-q", "75", "-o", dir.File("out.jpg")}, in, sink, sink);
        const long at = std::ftell(in);
        std::fclose(sink);
        std::fclose(in);
        std::remove(dir.File("out.jpg").c_str());
        EXPECT_EQ(status == 0, c.coded);
        EXPECT_LE(static_cast<size_t>(at), c.picture.size() + kChunk);
    }
}

}  // namespace
}  // namespace tarnwell::cli
