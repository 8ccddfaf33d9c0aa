// The coder's switches against cjpeg's: with --optimize, --progressive and
// --sample, our file and cjpeg's file of the same pixels hold the same bytes
// after the JFIF header (tables, frame, scans), for grey and colour pictures
// of sides from 1 to 4096, odd ones among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ratecontrol/jpeg_coding.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {
namespace {

struct Pixels {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> bytes;  // bottom-up, blue green red for colour
};

// Smooth waves with a little noise, different in each channel: coefficients
// small and large, and chroma that 4:4:4 keeps and 4:2:0 averages away.
Pixels Make(int32_t width, int32_t height, bool grey) {
    Pixels p;
    p.header.biSize = sizeof p.header;
    p.header.biWidth = width;
    p.header.biHeight = height;
    p.header.biPlanes = 1;
    p.header.biBitCount = grey ? 8 : 24;
    const int channels = grey ? 1 : 3;
    p.bytes.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels));
    uint32_t noise = 12345;
    size_t i = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1103515245u + 12345u;
                const double wave = 100 * std::sin(0.05 * x * (c + 1) + 0.031 * y) * std::cos(0.013 * (x - y));
                p.bytes[i++] = static_cast<uint8_t>(std::lround(127 + wave) + static_cast<int>((noise >> 16) % 17) - 8);
            }
        }
    }
    return p;
}

// The same pixels as a PGM or PPM (top-down, red green blue), for cjpeg.
void WritePnm(const Pixels& p, const std::string& path) {
    const bool grey = p.header.biBitCount == 8;
    const size_t width = static_cast<size_t>(p.header.biWidth), height = static_cast<size_t>(p.header.biHeight);
    const std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                             std::to_string(height) + "\n255\n";
    std::vector<uint8_t> file(head.begin(), head.end());
    const size_t channels = grey ? 1 : 3;
    for (size_t row = height; row-- > 0;) {
        const uint8_t* in = p.bytes.data() + row * width * channels;
        for (size_t x = 0; x < width; ++x, in += channels) {
            if (grey) {
                file.push_back(in[0]);
            } else {
                file.insert(file.end(), {in[2], in[1], in[0]});
            }
        }
    }
    WriteFile(path, file);
}

// The bytes after SOI and the JFIF segment (APP0); empty when the file does
// not start so.
std::vector<uint8_t> AfterJfifHeader(const std::vector<uint8_t>& file) {
    if (file.size() < 6 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF || file[3] != 0xE0) return {};
    const size_t end = 4 + ((static_cast<size_t>(file[4]) << 8) | file[5]);
    if (end > file.size()) return {};
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(end), file.end());
}

struct Switches {
    JpegCoding coding;
    const char* cjpeg;
};

const Switches kSwitches[] = {
    {{.optimize = true}, "-optimize"},
    {{.progressive = true}, "-progressive"},
    {{.sampling = ChromaSampling::k2x1}, "-sample 2x1"},
    {{.sampling = ChromaSampling::k1x1}, "-sample 1x1"},
    {{.optimize = true, .sampling = ChromaSampling::k1x1}, "-optimize -sample 1x1"},
    {{.progressive = true, .sampling = ChromaSampling::k1x1}, "-progressive -sample 1x1"},
    {{.progressive = true, .sampling = ChromaSampling::k2x1}, "-progressive -sample 2x1"},
};

void ExpectSameAsCjpeg(const Pixels& p, const std::vector<int>& qualities, const TempDir& dir) {
    const bool grey = p.header.biBitCount == 8;
    const std::string input = dir.File(grey ? "in.pgm" : "in.ppm"), theirs = dir.File("theirs.jpg");
    WritePnm(p, input);
    for (const Switches& s : kSwitches) {
        // A grey picture has no chroma: the sampling switches are not asked of it.
        if (grey && s.coding.sampling != ChromaSampling::k2x2) continue;
        for (const int quality : qualities) {
            SCOPED_TRACE(std::to_string(p.header.biWidth) + "x" + std::to_string(p.header.biHeight) +
                         (grey ? " grey " : " colour ") + s.cjpeg + " -quality " + std::to_string(quality));
            std::vector<uint8_t> ours;
            ASSERT_GT(EncodeBitmapToBuffer(p.header, p.bytes.data(), quality, &ours, s.coding), 0);
            ASSERT_TRUE(RunTool("cjpeg -baseline -quality " + std::to_string(quality) + " " + s.cjpeg + " -outfile " +
                                Quoted(theirs) + " " + Quoted(input)));
            const std::vector<uint8_t> a = AfterJfifHeader(ours), b = AfterJfifHeader(ReadFile(theirs));
            ASSERT_FALSE(a.empty());
            EXPECT_TRUE(a == b) << "after the JFIF header: " << a.size() << " bytes, cjpeg's " << b.size();
        }
    }
}

// Guards against a switch that cjpeg sets in another way than our coder (the
// order of the quality and the progressive script, the sampling factors of
// the luminance, tables optimized for the progressive scans), and against
// edges (one pixel, odd sides, a side of 4096) coded otherwise. The switches
// run in turn on one thread's coder: a standard-table coding after an
// optimized one must not keep the optimized tables (the coder's defaults
// leave tables it holds alone).
TEST(JpegCodingOracles, SwitchesGiveCjpegsFile) {
    TempDir dir;
    for (const bool grey : {true, false}) {
        for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {17, 17}, {33, 250}, {255, 97}}) {
            ExpectSameAsCjpeg(Make(width, height, grey), {1, 50, 75, 100}, dir);
        }
        ExpectSameAsCjpeg(Make(4096, 4096, grey), {75}, dir);
    }
}

// The default coding is cjpeg's default (the baseline file, standard tables,
// 4:2:0): without switches both files agree after the header as well.
TEST(JpegCodingOracles, DefaultIsCjpegsDefault) {
    TempDir dir;
    for (const bool grey : {true, false}) {
        const Pixels p = Make(45, 31, grey);
        const std::string input = dir.File(grey ? "in.pgm" : "in.ppm"), theirs = dir.File("theirs.jpg");
        WritePnm(p, input);
        std::vector<uint8_t> ours;
        ASSERT_GT(EncodeBitmapToBuffer(p.header, p.bytes.data(), 75, &ours), 0);
        ASSERT_TRUE(RunTool("cjpeg -baseline -quality 75 -outfile " + Quoted(theirs) + " " + Quoted(input)));
        EXPECT_TRUE(AfterJfifHeader(ours) == AfterJfifHeader(ReadFile(theirs))) << (grey ? "grey" : "colour");
    }
}

}  // namespace
}  // namespace tarnwell::test
