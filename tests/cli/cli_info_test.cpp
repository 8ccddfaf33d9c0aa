// tarnwell info reports each file as it is: a BMP's own bit count and the
// window's size figure, any other file's own bytes, and apart from them how
// the tool codes the picture and the bytes of its pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/png_builder.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

struct Said {
    int status;
    std::string out;
};

Said RunInfo(const test::TempDir& dir, const std::vector<std::string>& args) {
    const std::string outPath = dir.File("stdout.txt");
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    std::FILE* err = std::fopen(dir.File("stderr.txt").c_str(), "wb");
    const int status = RunCli(args, out, err);
    std::fclose(out);
    std::fclose(err);
    const Bytes text = test::ReadFile(outPath);
    return {status, std::string(text.begin(), text.end())};
}

std::string Report(const std::string& path, long long size, int height, int width, int bits, const char* coded,
                   long long pixelBytes) {
    return "Image Information\nFilename:\t\t" + path + "\nSize:\t\t" + std::to_string(size) + "\nHeight:\t\t" +
           std::to_string(height) + "\nWidth:\t\t" + std::to_string(width) + "\nBit Count:\t" + std::to_string(bits) +
           "\nCoded As:\t" + coded + "\nPixel Bytes:\t" + std::to_string(pixelBytes) + "\n";
}

// Regression: a 16-bit BMP was reported as "Bit Count: 24" with the size of
// a 24-bit file, and a PNG, JPEG or PGM/PPM with the size of an
// uncompressed BMP, which read as the file's. The sizes expected are the
// lengths of the files as built, and for the BMPs the window's figure
// (bytes a pixel x width x height + 54).
TEST(CliInfo, ReportsEachFileAsItIs) {
    test::TempDir dir;
    Bytes greyRows;
    for (int y = 0; y < 6; ++y) {
        greyRows.push_back(0);
        for (int x = 0; x < 10; ++x) greyRows.push_back(static_cast<uint8_t>(x * 20 + y));
    }
    const Bytes png = test::BuildPng(10, 6, 8, 0, test::Deflated(greyRows));
    const std::string ppmHeader = "P6\n5 3\n255\n";
    Bytes ppm(ppmHeader.begin(), ppmHeader.end());
    ppm.resize(ppm.size() + 5 * 3 * 3, 77);
    Bytes palette = test::BuildBitmap({.width = 8, .height = 8});
    palette[54] = 200;  // entry 0 not grey: coded in colour through the palette
    const struct {
        const char* name;
        Bytes file;
        long long size;
        int height, width, bits;
        const char* coded;
        long long pixelBytes;
    } cases[] = {
        {"16-bit BMP", test::BuildBitmap({.width = 24, .height = 8, .bitCount = 16, .clrUsed = 0}), 54 + 2 * 24 * 8, 8,
         24, 16, "24-bit colour", 24 * 8 * 3},
        {"8-bit BMP, grey palette", test::BuildBitmap({.width = 16, .height = 16}), 54 + 256, 16, 16, 8, "8-bit grey",
         256},
        {"8-bit BMP, colour palette", palette, 54 + 64, 8, 8, 8, "24-bit colour", 8 * 8 * 3},
        {"PNG", png, static_cast<long long>(png.size()), 6, 10, 8, "8-bit grey", 60},
        {"PPM", ppm, static_cast<long long>(ppm.size()), 3, 5, 24, "24-bit colour", 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("picture");
        test::WriteFile(path, c.file);
        const Said text = RunInfo(dir, {"info", path});
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.out, Report(path, c.size, c.height, c.width, c.bits, c.coded, c.pixelBytes));
        const Said json = RunInfo(dir, {"info", path, "--json"});
        EXPECT_NE(json.out.find("\"bitCount\": " + std::to_string(c.bits) + ", \"size\": " + std::to_string(c.size) +
                                ", \"codedBitCount\": " + (c.coded[0] == '8' ? "8" : "24") +
                                ", \"pixelBytes\": " + std::to_string(c.pixelBytes) + "}"),
                  std::string::npos)
            << json.out;
    }
}

}  // namespace
}  // namespace tarnwell::cli
