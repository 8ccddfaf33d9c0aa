// What flushing each written file to disk costs: 100 encodes of a 512x512
// corpus picture written through the file writer, with the flush (as the
// window and the tool write) and without it, in alternating rounds. Prints
// the time per encode-and-write of each and their ratio.
//   write_bench [FOLDER]   (default: the system's temporary folder)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "picture/picture.h"
#include "files/file_writer.h"
#include "ratecontrol/jpeg_encoder.h"

namespace {

double EncodeAndWrite(const tarnwell::Picture& picture, const std::string& out, bool flush, int count) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> file;
    for (int i = 0; i < count; ++i) {
        tarnwell::EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), 75, &file);
        const tarnwell::WriteStatus status =
            tarnwell::WriteFileAtomically(out, file, tarnwell::WriteOptions{.flushToDisk = flush});
        if (!status.ok) std::fprintf(stderr, "%s: %s\n", out.c_str(), status.reason.c_str());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string input = tarnwell::bench::CorpusPath("camera_512_g8.bmp");
    tarnwell::bench::NullDisplay display;
    tarnwell::Picture picture(input.c_str(), 15, display);
    picture.WaitForWorker();
    if (!picture.HasPixels()) {
        std::fprintf(stderr, "%s could not be loaded\n", input.c_str());
        return 1;
    }
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const std::string out = (folder / "tarnwell-write-bench.jpg").string();
    constexpr int kRounds = 10, kPerRound = 10;  // 100 encodes each way
    double flushed = 0, unflushed = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Alternating which goes first, so neither always finds a warm cache.
        if (round % 2 == 0) {
            flushed += EncodeAndWrite(picture, out, true, kPerRound);
            unflushed += EncodeAndWrite(picture, out, false, kPerRound);
        } else {
            unflushed += EncodeAndWrite(picture, out, false, kPerRound);
            flushed += EncodeAndWrite(picture, out, true, kPerRound);
        }
    }
    std::filesystem::remove(out);
    const int n = kRounds * kPerRound;
    std::printf("folder: %s\n", folder.string().c_str());
    std::printf("encode + write with flush:    %8.3f ms each (%d)\n", flushed / n * 1e3, n);
    std::printf("encode + write without flush: %8.3f ms each (%d)\n", unflushed / n * 1e3, n);
    std::printf("flush costs:                  %8.3f ms each, ratio %.2f\n", (flushed - unflushed) / n * 1e3,
                flushed / unflushed);
    return 0;
}
