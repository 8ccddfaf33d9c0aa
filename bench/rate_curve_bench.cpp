// Measures what the rate curve costs: ComputeRateCurve on a 2048x2048 8-bit
// photograph sampled at 100 % (16 384 rectangles x 10 qualities), against ten
// whole-picture encodes at the same qualities. Prints microseconds per
// rectangle coding and the ratio of that to a whole-picture encode's cost per
// 16x16 rectangle, for the rectangles coded in one run (what the curve uses),
// one call each with this thread's coder, and one call each with a fresh coder.
//
//   rate_curve_bench [PICTURE.bmp]
// Without an argument the picture is made from the corpus with ImageMagick
// (scaled to 2048x2048) and tobmp.py (8-bit grey), in the temporary folder.
// The Windows build under Wine cannot run those: make the picture with the
// native build first and pass its path (Z:\tmp\tarnwell-rate-curve-bench\...).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "picture/display.h"
#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

constexpr int kRepeats = 3;  // the best of three runs is printed

}  // namespace

int main(int argc, char** argv) {
    // The 2048x2048 8-bit photograph, made from the corpus unless one is given.
    tarnwell::bench::BenchFolder folder("tarnwell-rate-curve-bench");
    const std::string path =
        argc > 1 ? argv[1] : tarnwell::bench::MakeBitmap(folder, "astronaut_512_c24.bmp", 2048, 8);
    if (path.empty()) {
        std::fprintf(stderr, "could not make the test picture\n");
        return 1;
    }
    tarnwell::bench::NullDisplay display;
    tarnwell::Picture picture(path.c_str(), 100, display);
    picture.WaitForWorker();
    if (picture.bytesPerPixel != 1 || picture.sampleCount == 0) {
        std::fprintf(stderr, "%s is not an 8-bit picture with rectangles\n", path.c_str());
        return 1;
    }
    const int32_t n = picture.sampleCount;
    const double codings = 10.0 * n;
    std::printf("picture %s: %dx%d, %d rectangles, 10 qualities\n", path.c_str(), picture.infoHeader.biWidth,
                picture.infoHeader.biHeight, n);

    double sampling = 1e30;
    for (int r = 0; r < kRepeats; ++r) {
        const auto t = std::chrono::steady_clock::now();
        picture.SampleRectangles(100);
        sampling = std::min(sampling, Seconds(t));
    }
    std::printf("SampleRectangles at 100 %%: %.2f ms\n", sampling * 1e3);

    double whole = 1e30, curve = 1e30, perCall = 1e30, fresh = 1e30;
    std::vector<uint8_t> file, stream;
    for (int r = 0; r < kRepeats; ++r) {
        auto t = std::chrono::steady_clock::now();
        for (int q = 10; q <= 100; q += 10) {
            tarnwell::EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), q, &file);
        }
        whole = std::min(whole, Seconds(t));

        t = std::chrono::steady_clock::now();
        picture.ComputeRateCurve();
        curve = std::min(curve, Seconds(t));

        t = std::chrono::steady_clock::now();
        for (int q = 10; q <= 100; q += 10) {
            for (const tarnwell::RectSample& s : picture.samples) {
                tarnwell::EncodeBitmap(picture.sampleHeader, s.block.get(), q);
            }
        }
        perCall = std::min(perCall, Seconds(t));

        t = std::chrono::steady_clock::now();
        for (int q = 10; q <= 100; q += 10) {
            for (const tarnwell::RectSample& s : picture.samples) {
                tarnwell::ReleaseThreadCoder();  // the next call makes and uses a fresh coder
                tarnwell::EncodeAbbreviatedStream(picture.sampleHeader, s.block.get(), q, &stream);
            }
        }
        fresh = std::min(fresh, Seconds(t));
    }

    // A whole-picture encode's cost for the pixels of one 16x16 rectangle.
    const double wholePerRectangle = whole / codings * 1e6;
    std::printf("ten whole-picture encodes: %.1f ms, %.3f us per 16x16 rectangle\n", whole * 1e3, wholePerRectangle);
    const struct {
        const char* name;
        double seconds;
    } rows[] = {{"ComputeRateCurve (one run per quality)", curve},
                {"EncodeBitmap per rectangle, thread's coder", perCall},
                {"one fresh coder per rectangle", fresh}};
    for (const auto& row : rows) {
        const double us = row.seconds / codings * 1e6;
        std::printf("%-44s %8.1f ms  %7.3f us per rectangle coding  ratio %.2f\n", row.name, row.seconds * 1e3, us,
                    us / wholePerRectangle);
    }
    std::printf("curve bits per pixel:");
    for (int i = 0; i < picture.curveLength; ++i) std::printf(" %.4f", picture.curveBitsPerPixel[i]);
    std::printf("\n");
    return 0;
}
