// Whole-picture encode time of WriteJpegFile (code, then write) against cjpeg with the same
// settings (baseline, the same quality, grey for 8-bit, 2x2 luminance sampling
// for colour) on the same 2048x2048 picture. Prints the best of several runs
// for each and the ratio ours / cjpeg. cjpeg's time is its whole run (start,
// reading the BMP, coding, writing); ours is the WriteJpegFile call, which
// codes and writes the file.
//
//   encode_bench [RUNS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_pictures.h"
#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "workspace/encode_to_file.h"

namespace tarnwell::bench {
namespace {

int Main(int runs) {
    BenchFolder folder("tarnwell-encode-bench");
    const std::string out = folder.File("ours.jpg"), theirs = folder.File("theirs.jpg");
    std::printf("%-6s %7s %12s %12s %8s %10s %10s\n", "bits", "quality", "ours ms", "cjpeg ms", "ratio", "ours B",
                "cjpeg B");
    for (const int bits : {8, 24}) {
        const std::string bmp = MakeBitmap(folder, "astronaut_512_c24.bmp", 2048, bits);
        if (bmp.empty()) {
            std::fprintf(stderr, "could not make the %d-bit picture (ImageMagick and python3-pil are needed)\n", bits);
            return 1;
        }
        NullDisplay display;
        Picture picture(bmp.c_str(), 1, display);
        picture.WaitForWorker();
        if (!picture.HasPixels()) {
            std::fprintf(stderr, "could not load %s\n", bmp.c_str());
            return 1;
        }
        for (const int quality : {50, 75, 95}) {
            int32_t size = 0;
            const double ours = BestOf(runs, [&] {
                size = WriteJpegFile(out.c_str(), picture.infoHeader, picture.pixels.get(), quality);
            });
            const std::string command = "cjpeg -baseline -quality " + std::to_string(quality) +
                                        (bits == 8 ? " -grayscale" : " -sample 2x2") + " -outfile " + Quoted(theirs) +
                                        " " + Quoted(bmp);
            bool cjpegFailed = false;
            const double cjpeg = BestOf(runs, [&] { cjpegFailed |= std::system(command.c_str()) != 0; });
            if (size < 0 || cjpegFailed) {
                std::fprintf(stderr, "encoding failed at quality %d\n", quality);
                return 1;
            }
            std::printf("%-6d %7d %12.2f %12.2f %7.2fx %10d %10ju\n", bits, quality, ours * 1e3, cjpeg * 1e3,
                        ours / cjpeg, size, static_cast<uintmax_t>(std::filesystem::file_size(theirs)));
        }
    }
    return 0;
}

}  // namespace
}  // namespace tarnwell::bench

int main(int argc, char** argv) { return tarnwell::bench::Main(argc > 1 ? std::max(1, std::atoi(argv[1])) : 7); }
