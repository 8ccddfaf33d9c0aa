// The tool names the real reason for every file it cannot read, in `info`
// and `encode` alike, in its own words after the file name, and exits with 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

void SetField32(Bytes& file, size_t offset, uint32_t value) { std::memcpy(file.data() + offset, &value, 4); }

// Regression: every one of these files was once told "only 8, 16 and 24-bit
// pictures can be read" (or, for the 32-bit colour masks, that it was
// compressed), and the ones that claimed a large side were allocated and
// sampled in full first.
TEST(CliRefusals, NameTheRealReason) {
    struct Case {
        const char* name;
        test::BitmapRecipe recipe;
        std::function<void(Bytes&)> edit;
        std::string said;  // %s stands for the path
    };
    const Case cases[] = {
        {"pixel array 1 byte short", {.bitCount = 24, .clrUsed = 0}, [](Bytes& f) { f.pop_back(); },
         "tarnwell: %s: incomplete: it holds 767 of the 768 bytes its pixels need"},
        {"side 37832 in 54 bytes", {.bitCount = 24, .clrUsed = 0},
         [](Bytes& f) {
             f.resize(54);
             SetField32(f, 18, 37832);
             SetField32(f, 22, 37832);
         },
         "tarnwell: %s: incomplete: it holds 0 of the 4293780672 bytes its pixels need"},
        {"headers only, 50 bytes", {}, [](Bytes& f) { f.resize(50); },
         "tarnwell: %s: incomplete: it holds 50 of the 54 bytes of its headers"},
        {"bare BM", {}, [](Bytes& f) { f.resize(2); },
         "tarnwell: %s: incomplete: it holds 2 of the 54 bytes of its headers"},
        {"biSize 1000000", {}, [](Bytes& f) { SetField32(f, 14, 1000000); },
         "tarnwell: %s: invalid: its header claims to be 1000000 bytes long, but the file holds only 1334 bytes"},
        {"0x0", {.width = 0, .height = 0}, nullptr,
         "tarnwell: %s: the picture has no pixels (0 x 0)"},
        {"2 bits a pixel", {.bitCount = 2, .clrUsed = 4}, nullptr,
         "tarnwell: %s: a 2-bit BMP; BMPs of 1, 4, 8, 16, 24 and 32 bits are read"},
        {"RLE8 stream that stops inside a run", {.compression = 1}, [](Bytes& f) { f.resize(54 + 1024 + 1); },
         "tarnwell: %s: incomplete: its run-length coded pixels end early"},
        {"a BMP holding a PNG", {.bitCount = 24, .clrUsed = 0, .compression = 5}, nullptr,
         "tarnwell: %s: a BMP holding a PNG picture; read the PNG itself"},
        {"not a picture at all", {}, [](Bytes& f) { f[0] = 'G'; f[1] = 'I'; },
         "tarnwell: %s: not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)"},
        // Regression: a file cut inside its sides was "not square", and bit
        // counts whose array no file holds were "incomplete".
        {"20 bytes", {}, [](Bytes& f) { f.resize(20); },
         "tarnwell: %s: incomplete: it holds 20 of the 54 bytes of its headers"},
        {"64-bit", {}, [](Bytes& f) { f[28] = 64; }, "tarnwell: %s: a 64-bit BMP; BMPs of 1, 4, 8, 16, 24 and 32 bits are read"},
        {"65535-bit", {}, [](Bytes& f) { f[28] = 0xFF; f[29] = 0xFF; },
         "tarnwell: %s: a 65535-bit BMP; BMPs of 1, 4, 8, 16, 24 and 32 bits are read"},
        // Regression: a pixel offset past the end of the file was passed by,
        // and the bytes behind the palette coded (ImageMagick and Pillow refuse it).
        {"bfOffBits 0xFFFFFFF0", {}, [](Bytes& f) { SetField32(f, 10, 0xFFFFFFF0u); },
         "tarnwell: %s: invalid: its pixels start at byte 4294967280, past the end of the file (1334 bytes)"},
        // Regression: an index past the 16 entries held took entry 0, silently.
        {"index 21 in a palette of 16", {.clrUsed = 16, .colorTableEntries = 16},
         [](Bytes& f) { f[54] = 200; },  // entry 0 not grey: the palette is applied
         "tarnwell: %s: invalid: a pixel takes entry 21 of its palette, which holds 16 entries"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = test::BuildBitmap(c.recipe);
        if (c.edit) c.edit(bytes);
        const std::string path = dir.File("in.bmp");
        test::WriteFile(path, bytes);
        std::string said = c.said;
        said.replace(said.find("%s"), 2, path);
        for (const char* command : {"info", "encode"}) {
            SCOPED_TRACE(command);
            const std::string errPath = dir.File("stderr.txt");
            std::FILE* out = std::fopen(dir.File("stdout.txt").c_str(), "wb");
            std::FILE* err = std::fopen(errPath.c_str(), "wb");
            std::vector<std::string> args = {command, path};
            if (std::string(command) == "encode") args.insert(args.end(), {"-q", "75", "--force"});
            EXPECT_EQ(RunCli(args, out, err), 1);
            std::fclose(out);
            std::fclose(err);
            const Bytes text = test::ReadFile(errPath);
            EXPECT_EQ(std::string(text.begin(), text.end()), said + "\n");
            EXPECT_FALSE(test::FileExists(dir.File("in.jpg")));
        }
    }
}

}  // namespace
}  // namespace tarnwell::cli
