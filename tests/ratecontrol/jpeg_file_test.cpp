// The JPEG files the coder makes and WriteJpegFile writes: their layout (quantisation tables,
// sampling, markers), their size, and what is left on disk when a write
// cannot be done. Also the memory measurement of a rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "ratecontrol/jpeg_encoder.h"
#include "workspace/encode_to_file.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(EncodeBitmapFile, TablesAndSamplingFollowTheQuality) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        const Bytes pixels = NoisyPixels(64, bits);
        for (const int quality : {0, 1, 10, 49, 50, 75, 99, 100}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit, quality " + std::to_string(quality));
            const int32_t size = WriteJpegFile(out.c_str(), SquareHeader(64, bits), pixels.data(), quality);
            const Bytes file = ReadFile(out);
            ASSERT_EQ(size, static_cast<int32_t>(file.size()));
            const JpegLayout layout = ReadJpegLayout(file);
            ASSERT_TRUE(layout.valid);
            EXPECT_EQ(layout.markers.front(), 0xE0);  // JFIF APP0 first
            EXPECT_EQ(std::count(layout.markers.begin(), layout.markers.end(), 0xC0), 1);  // baseline frame
            EXPECT_EQ(std::count(layout.markers.begin(), layout.markers.end(), 0xDD), 0);  // no restart interval
            EXPECT_EQ(layout.precision, 8);
            EXPECT_EQ(layout.width, 64);
            EXPECT_EQ(layout.height, 64);
            EXPECT_EQ(layout.quantTables[0], ScaledAnnexKTable(false, quality));
            if (bits == 8) {
                ASSERT_EQ(layout.components.size(), 1u);
                EXPECT_EQ(layout.components[0].h, 1);
                EXPECT_EQ(layout.components[0].v, 1);
                EXPECT_TRUE(layout.quantTables[1].empty());
            } else {
                ASSERT_EQ(layout.components.size(), 3u);
                EXPECT_EQ(layout.components[0].h, 2);
                EXPECT_EQ(layout.components[0].v, 2);
                for (size_t c : {1u, 2u}) {
                    EXPECT_EQ(layout.components[c].h, 1);
                    EXPECT_EQ(layout.components[c].v, 1);
                    EXPECT_EQ(layout.components[c].table, 1);
                }
                EXPECT_EQ(layout.quantTables[1], ScaledAnnexKTable(true, quality));
            }
            // Scan data holds no restart markers.
            for (size_t k = 0; k + 1 < layout.scan.size(); ++k) {
                if (layout.scan[k] == 0xFF) {
                    ASSERT_EQ(layout.scan[k + 1], 0x00) << k;
                }
            }
        }
    }
    EXPECT_EQ(ScaledAnnexKTable(false, 100), std::vector<int>(64, 1));
}

// Guards against a thread's coder that keeps what an earlier coding set: the
// coder's defaults leave Huffman tables it already holds alone, so after an
// optimized, progressive or 4:4:4 coding (or one with tables of ours) the
// default file came out with the optimized tables. Every coding on one
// thread gives the file a fresh coder gives, in any order.
TEST(EncodeBitmapFile, EachCodingIsTheSameAfterAnyOther) {
    const JpegCoding codings[] = {{}, {.optimize = true}, {.progressive = true}, {.sampling = ChromaSampling::k1x1},
                                  {.optimize = true, .sampling = ChromaSampling::k2x1}};
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        const BITMAPINFOHEADER header = SquareHeader(40, bits);
        const Bytes pixels = NoisyPixels(40, bits);
        std::vector<Bytes> fresh;
        for (const JpegCoding& coding : codings) {
            ReleaseThreadCoder();
            fresh.emplace_back();
            ASSERT_GT(EncodeBitmapToBuffer(header, pixels.data(), 60, &fresh.back(), coding), 0);
        }
        ReleaseThreadCoder();
        for (size_t first = 0; first < std::size(codings); ++first) {
            for (size_t then = 0; then < std::size(codings); ++then) {
                Bytes file;
                EncodeBitmapToBuffer(header, pixels.data(), 60, &file, codings[first]);
                ASSERT_GT(EncodeBitmapToBuffer(header, pixels.data(), 60, &file, codings[then]), 0);
                EXPECT_TRUE(file == fresh[then]) << bits << "-bit, coding " << then << " after " << first;
            }
        }
    }
}

TEST(EncodeBitmapFile, QualitiesZeroAndOneWriteTheSameFile) {
    TempDir dir;
    const Bytes pixels = NoisyPixels(64, 24);
    const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg");
    ASSERT_GT(WriteJpegFile(a.c_str(), SquareHeader(64, 24), pixels.data(), 0), 0);
    ASSERT_GT(WriteJpegFile(b.c_str(), SquareHeader(64, 24), pixels.data(), 1), 0);
    EXPECT_EQ(ReadFile(a), ReadFile(b));
}

TEST(EncodeBitmapFile, ReplacesAnEarlierFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    WriteFile(out, Bytes(200000, 0x5A));  // larger than the JPEG: it must not stay behind
    const Bytes pixels = NoisyPixels(32, 8);
    const int32_t size = WriteJpegFile(out.c_str(), SquareHeader(32, 8), pixels.data(), 75);
    ASSERT_GT(size, 0);
    EXPECT_EQ(static_cast<uintmax_t>(size), std::filesystem::file_size(out));
    EXPECT_TRUE(ReadJpegLayout(ReadFile(out)).valid);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// Bit counts the coder is not given: -1, no file made, an earlier file kept.
TEST(EncodeBitmapFile, UnsupportedBitCountsWriteNothing) {
    TempDir dir;
    const Bytes pixels = NoisyPixels(16, 32);
    const std::string fresh = dir.File("fresh.jpg"), earlier = dir.File("earlier.jpg");
    const Bytes old = {1, 2, 3};
    WriteFile(earlier, old);
    for (const uint16_t bits : {uint16_t{1}, uint16_t{4}, uint16_t{16}, uint16_t{32}}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(WriteJpegFile(fresh.c_str(), SquareHeader(16, bits), pixels.data(), 75), -1);
        EXPECT_FALSE(FileExists(fresh));
        EXPECT_EQ(WriteJpegFile(earlier.c_str(), SquareHeader(16, bits), pixels.data(), 75), -1);
        EXPECT_EQ(ReadFile(earlier), old);
        EXPECT_EQ(EncodeBitmap(SquareHeader(16, bits), pixels.data(), 75), -1);
    }
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// Paths that cannot be written: -1, whatever was there stays, no temporary
// file is left behind.
TEST(EncodeBitmapFile, UnwritablePathsGiveMinusOne) {
    TempDir dir;
    const Bytes pixels = NoisyPixels(32, 24);
    const std::string missingFolder = dir.File("no-such-folder") + "/out.jpg";
    EXPECT_EQ(WriteJpegFile(missingFolder.c_str(), SquareHeader(32, 24), pixels.data(), 75), -1);
    const std::string folder = dir.File("folder.jpg");
    std::filesystem::create_directory(folder);
    WriteFile(folder + "/inside.txt", {7});
    EXPECT_EQ(WriteJpegFile(folder.c_str(), SquareHeader(32, 24), pixels.data(), 75), -1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(ReadFile(folder + "/inside.txt"), Bytes{7});
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    // Regression: an empty name once made the temporary file ".tarnwell-part"
    // in the working folder, truncating and then deleting a file of that name.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    WriteFile(".tarnwell-part", {4, 5, 6});
    EXPECT_EQ(WriteJpegFile("", SquareHeader(32, 24), pixels.data(), 75), -1);
    std::filesystem::current_path(here);
    EXPECT_EQ(ReadFile(dir.File(".tarnwell-part")), (Bytes{4, 5, 6}));
}

#ifndef _WIN32
// A write that fails part-way (here: the file size limit is reached) must not
// be reported as success nor replace the earlier file with a partial one.
TEST(EncodeBitmapFile, WriteFailingPartWayKeepsTheEarlierFile) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    const Bytes old(100, 0x11);
    WriteFile(out, old);
    const Bytes pixels = NoisyPixels(128, 24);  // noise at quality 100: far above the limit
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 5000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int32_t result = WriteJpegFile(out.c_str(), SquareHeader(128, 24), pixels.data(), 100);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadFile(out), old);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}
#endif

// libjpeg's own error handler would end the process; ours unwinds, the call
// returns -1 and the coder serves the next call.
TEST(EncodeBitmapFile, CoderErrorsReturnMinusOne) {
    TempDir dir;
    const std::string out = dir.File("wide.jpg");
    const BITMAPINFOHEADER wide = [] {
        BITMAPINFOHEADER h = SquareHeader(8, 8);
        h.biWidth = 65536;  // beyond what a JPEG frame can hold
        return h;
    }();
    const Bytes pixels(65536 * 8, 100);
    EXPECT_EQ(WriteJpegFile(out.c_str(), wide, pixels.data(), 75), -1);
    EXPECT_FALSE(FileExists(out));
    EXPECT_EQ(EncodeBitmap(wide, pixels.data(), 75), -1);
    const Bytes small = NoisyPixels(16, 8);
    EXPECT_GT(WriteJpegFile(out.c_str(), SquareHeader(16, 8), small.data(), 75), 0);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(EncodeBitmapMemory, FlatGreyRectangleCodesToThreeBytes) {
    const Bytes grey(256, 128);
    for (int quality = 0; quality <= 100; ++quality) {
        EXPECT_EQ(EncodeBitmap(SquareHeader(16, 8), grey.data(), quality), 3) << quality;
    }
}

// The memory result is the abbreviated stream less its fixed segments: 27
// bytes for one component, 37 for three.
TEST(EncodeBitmapMemory, CountsOnlyEntropyCodedData) {
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        const Bytes pixels = NoisyPixels(16, bits);
        for (const int quality : {0, 50, 100}) {
            Bytes stream;
            const int32_t length =
                EncodeAbbreviatedStream(SquareHeader(16, bits), pixels.data(), quality, &stream);
            ASSERT_EQ(length, static_cast<int32_t>(stream.size()));
            // SOI, SOF0, SOS, data, EOI: no tables, no JFIF segment.
            const JpegLayout layout = ReadJpegLayout(stream);
            ASSERT_TRUE(layout.valid);
            EXPECT_EQ(layout.markers, (std::vector<int>{0xC0, 0xDA, 0xD9}));
            EXPECT_EQ(EncodeBitmap(SquareHeader(16, bits), pixels.data(), quality),
                      static_cast<int32_t>(layout.scan.size()));
            EXPECT_EQ(static_cast<int32_t>(layout.scan.size()), length - (bits == 8 ? 27 : 37));
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
