// Large inputs are mapped (or, for a PGM/PPM, streamed) rather than read
// whole: the picture read that way is the one read from the same bytes in
// memory, and a file cut shorter after its rows were taken in place is
// refused once the rows are used, never coded from zeros and never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/open_picture.h"
#include "files/mapped_file.h"
#include "picture/image_reader.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pnm(const std::string& header, size_t sampleBytes) {
    Bytes b(header.begin(), header.end());
    for (size_t i = 0; i < sampleBytes; ++i) b.push_back(static_cast<uint8_t>(i * 13 + i / 1000));
    return b;
}

struct Opened {
    std::unique_ptr<Picture> picture;
    JobReport report;
};

Opened Open(const std::string& path, ConsoleDisplay& display) {
    Opened opened;
    CliOptions options;
    opened.picture = OpenPicture(path, nullptr, Needs::kPixels, options, display, &opened.report);
    return opened;
}

// Each large file through the tool's opening (mapped, or streamed) gives
// the pixels that the reader gives for its bytes in memory; read in memory
// a file's rows are always a buffer of their own.
TEST(MappedInput, LargeFilesReadAsTheirBytesInMemory) {
    test::TempDir dir;
    const struct {
        const char* name;
        Bytes file;
        bool inPlace;  // the rows taken where they lie in the mapping
    } cases[] = {
        {"BMP 24-bit, rows without fill bytes", test::BuildBitmap({.width = 640, .height = 600, .bitCount = 24, .clrUsed = 0}), true},
        {"BMP 24-bit, rows with fill bytes", test::BuildBitmap({.width = 641, .height = 600, .bitCount = 24, .clrUsed = 0}), false},
        {"BMP 8-bit grey", test::BuildBitmap({.width = 1200, .height = 1000}), true},
        {"PPM of 8-bit samples", Pnm("P6\n# large\n700 600\n255\n", 700 * 600 * 3), false},
        {"PGM of 8-bit samples", Pnm("P5 1100 1000 255\n", 1100 * 1000), false},
        {"PPM of 16-bit samples", Pnm("P6 500 400 65535\n", 500 * 400 * 6), false},
        {"PGM of maxval 1000", Pnm("P5 800 700 1000\n", 800 * 700 * 2), false},
        {"PPM cut in its samples", Pnm("P6 700 600 255\n", 700 * 600 * 3 - 5000), false},
        // Large enough to be read in bands on several threads: whole, and cut in a middle band.
        {"PGM read on several threads", Pnm("P5 2100 2000 255\n", 2100 * 2000), false},
        {"PPM read on several threads, cut", Pnm("P6 1300 1100 255\n", 1300 * 1100 * 3 - 2000001), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.file.size(), size_t{1} << 20);  // large enough to be mapped or streamed
        const std::string path = dir.File("large");
        test::WriteFile(path, c.file);
        DecodedImage inMemory;
        const ReadResult read = ReadImage(c.file.data(), c.file.size(), ReadRequest(), &inMemory);
        ConsoleDisplay display;
        Opened opened = Open(path, display);
        if (!read.ok) {  // the 16-bit samples past their maxval, say: the same refusal
            EXPECT_FALSE(opened.picture);
            EXPECT_NE(opened.report.err.find(read.reason), std::string::npos) << opened.report.err;
            continue;
        }
        ASSERT_TRUE(opened.picture) << opened.report.err;
        const Picture& picture = *opened.picture;
        ASSERT_EQ(picture.infoHeader.biWidth, inMemory.width);
        ASSERT_EQ(picture.infoHeader.biHeight, inMemory.height);
        ASSERT_EQ(picture.bytesPerPixel, inMemory.components);
        const size_t n = inMemory.RowBytes() * static_cast<size_t>(inMemory.height);
        EXPECT_TRUE(std::equal(inMemory.pixels.get(), inMemory.pixels.get() + n, picture.pixels.get()));
        EXPECT_EQ(IsBorrowed(picture.pixels), c.inPlace);
        EXPECT_TRUE(PixelsStillHeld(picture, &opened.report));
    }
}

// Guards against coding the zeros a cut mapping reads as: the picture whose
// file was cut after its rows were taken in place is refused in words.
TEST(MappedInput, AFileCutAfterItsRowsWereTakenIsRefused) {
    test::TempDir dir;
    const std::string path = dir.File("cut.bmp");
    test::WriteFile(path, test::BuildBitmap({.width = 1024, .height = 512, .bitCount = 24, .clrUsed = 0}));
    ConsoleDisplay display;
    Opened opened = Open(path, display);
    ASSERT_TRUE(opened.picture) << opened.report.err;
    ASSERT_TRUE(IsBorrowed(opened.picture->pixels));
    std::error_code error;
    std::filesystem::resize_file(path, 1000, error);
#ifndef _WIN32
    ASSERT_FALSE(error) << error.message();  // only Windows refuses to cut a mapped file
#endif
    // The rows used, as the coder uses them: every byte read, none ends the program.
    uint64_t sum = 0;
    const size_t n = size_t{1024} * 512 * 3;
    for (size_t k = 0; k < n; ++k) sum += static_cast<const volatile uint8_t*>(opened.picture->pixels.get())[k];
    EXPECT_GT(sum, 0u);
    if (error) {
        EXPECT_TRUE(PixelsStillHeld(*opened.picture, &opened.report));
        return;
    }
    EXPECT_FALSE(PixelsStillHeld(*opened.picture, &opened.report, "; nothing written"));
    EXPECT_NE(opened.report.err.find("cut.bmp: cannot read: it changed while it was read; nothing written"),
              std::string::npos)
        << opened.report.err;
    EXPECT_FALSE(opened.report.ok);
}

}  // namespace
}  // namespace tarnwell::cli
