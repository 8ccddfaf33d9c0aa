// Standard input that never ends: the tool reads the headers, then only what
// they call for, and ends without waiting for the end of the stream.
#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

// Regression: standard input was read to its end before any check: a stream
// of zeros, or a picture followed by endless bytes, was never done with.
TEST(StandardInput, EndlessStreamsAreReadOnlyAsFarAsTheirHeadersCallFor) {
    const Bytes picture = test::BuildBitmap({.width = 64, .height = 64});
    const std::string ppmHeader = "P6\n# a comment\n64 48\n255\n";
    Bytes ppm(ppmHeader.begin(), ppmHeader.end());
    const std::string huge = "P6 65501 1 255\n";
    ppm.resize(ppm.size() + 64 * 48 * 3, 0x80);
    struct Case {
        const char* name;
        Bytes start;  // then zeros without end
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"zeros", {}, kExitFailed, "tarnwell: standard input: not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)\n"},
        {"a picture, then zeros", picture, 0, ""},
        {"a PPM, then zeros", ppm, 0, ""},
        {"a PPM header claiming a side past 65500, then zeros", Bytes(huge.begin(), huge.end()), kExitFailed,
         "tarnwell: standard input: 65501 x 1 pixels; JPEG takes sides of at most 65500\n"},
    };
    constexpr size_t kCeiling = size_t{64} << 20;  // the writer gives up here: the tool read everything
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        std::atomic<size_t> sent{0};
        std::thread writer([&] {
            Bytes chunk = c.start;
            chunk.resize(std::max<size_t>(chunk.size(), 4096), 0);
            size_t from = 0;
            while (sent < kCeiling) {
                const ssize_t n = send(ends[1], chunk.data() + from, chunk.size() - from, MSG_NOSIGNAL);
                if (n <= 0) break;  // the tool closed its end
                sent += static_cast<size_t>(n);
                from += static_cast<size_t>(n);
                if (from == chunk.size()) {
                    chunk.assign(4096, 0);
                    from = 0;
                }
            }
            close(ends[1]);
        });
        test::TempDir dir;
        std::FILE* in = fdopen(ends[0], "rb");
        std::FILE* out = std::fopen(dir.File("out.txt").c_str(), "wb");
        std::FILE* err = std::fopen(dir.File("err.txt").c_str(), "wb");
        const int status = RunCli({"info", "-"}, in, out, err);
        std::fclose(in);  // the writer's next send fails
        std::fclose(out);
        std::fclose(err);
        writer.join();
        EXPECT_EQ(status, c.status);
        const Bytes said = test::ReadFile(dir.File("err.txt"));
        EXPECT_EQ(std::string(said.begin(), said.end()), c.said);
        EXPECT_LT(sent.load(), kCeiling);
    }
}

}  // namespace
}  // namespace tarnwell::cli
#endif
