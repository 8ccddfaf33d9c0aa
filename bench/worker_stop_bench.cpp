// Measures how long closing a picture and re-sampling it hold the caller while
// its rate curve is still being measured: a 2048x2048 8-bit photograph sampled
// at 100 % (16 384 rectangles x 10 qualities). Prints the best of three
// timings of each, next to the time of the whole measurement, and their ratio.
//
//   worker_stop_bench [PICTURE.bmp]
// Without an argument the picture is made from the corpus with ImageMagick
// and tobmp.py (8-bit grey), in the temporary folder.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench/bench_pictures.h"
#include "picture/picture.h"

namespace {

constexpr int kRuns = 3;

double Seconds(const std::function<void()>& work) { return tarnwell::bench::BestOf(1, work); }

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwell;
    bench::BenchFolder folder("tarnwell-worker-stop-bench");
    const std::string path = argc > 1 ? argv[1] : bench::MakeBitmap(folder, "astronaut_512_c24.bmp", 2048, 8);
    if (path.empty()) {
        std::fprintf(stderr, "could not make the test picture\n");
        return 1;
    }
    bench::NullDisplay display;
    // Each timing starts right after the open, while the worker measures.
    double measurement = 1e30, close = 1e30, resample = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        auto picture = std::make_unique<Picture>(path.c_str(), 100, display);
        measurement = std::min(measurement, Seconds([&] { picture->WaitForWorker(); }));
        picture = std::make_unique<Picture>(path.c_str(), 100, display);
        close = std::min(close, Seconds([&] { picture.reset(); }));
        picture = std::make_unique<Picture>(path.c_str(), 100, display);
        resample = std::min(resample, Seconds([&] { picture->Resample(50); }));
        picture->WaitForWorker();  // the new sample's measurement is not timed
    }
    std::printf("picture %s, 100 %% sampled\n", path.c_str());
    std::printf("%-44s %9.3f s\n", "whole measurement after the open", measurement);
    std::printf("%-44s %9.3f s  (%.3f of the measurement)\n", "close while measuring", close,
                close / measurement);
    std::printf("%-44s %9.3f s  (%.3f of the measurement)\n", "re-sample to 50 % while measuring", resample,
                resample / measurement);
    return 0;
}
