// Counting a large picture's coded bytes, against the coder coding it whole:
// one pass at quality 75, one pass at 74, 75 and 76, one whole coding. And
// the rate curve of a 15 % sample of the grey picture on this thread (as the
// window's worker measures it) against the coder coding the rectangles at the
// ten qualities.
//
//   transform_bench [SIDE [THREADS]]   (defaults 4096, 1; grey and colour)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_pictures.h"
#include "picture/picture.h"
#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"

int main(int argc, char** argv) {
    using namespace tarnwell;
    using namespace tarnwell::bench;
    const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
    SetMeasureThreads(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u);
    BenchFolder folder("tarnwell-transform-bench");
    for (const int bits : {8, 24}) {
        const std::string path = MakeBitmap(folder, "astronaut_512_c24.bmp", side, bits);
        NullDisplay display;
        Picture picture(path.c_str(), display);
        if (!picture.HasPixels()) return 1;
        std::vector<uint8_t> file;
        const QualityTables* tables[3] = {CodingTables(74), CodingTables(75), CodingTables(76)};
        int64_t bytes[3];
        const double one = BestOf(5, [&] { PictureEntropyBytes(picture.infoHeader, picture.pixels.get(), tables + 1, 1, bytes); });
        const double three = BestOf(5, [&] { PictureEntropyBytes(picture.infoHeader, picture.pixels.get(), tables, 3, bytes); });
        const double whole = BestOf(5, [&] { EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), 75, &file); });
        if (bits == 8) {
            Picture sampled(path.c_str(), 15, display);
            sampled.WaitForWorker();
            const unsigned threads = MeasureThreads();
            SetMeasureThreads(1);
            const double curve = BestOf(5, [&] { sampled.ComputeRateCurve(); });
            const double coder = BestOf(5, [&] {
                for (int q = 10; q <= 100; q += 10) sampled.MeanBlockBytes(q);
            });
            SetMeasureThreads(threads);
            std::printf("1 thread, %d 8-bit, %d rectangles: rate curve %.1f ms, coded by the coder %.1f ms\n", side,
                        sampled.sampleCount, 1e3 * curve, 1e3 * coder);
        }
        std::printf("%u threads, %d %2d-bit: count at quality 75 %.1f ms, at 74 to 76 %.1f ms; whole coding %.1f ms\n",
                    MeasureThreads(), side, bits, 1e3 * one, 1e3 * three, 1e3 * whole);
    }
    return 0;
}
