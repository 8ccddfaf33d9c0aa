// The transform-once route by phase on a large picture, against the coder
// coding the same picture whole: transform, one count, one file written
// from the coefficients, one whole coding.
//
//   transform_bench [SIDE]   (default 4096; grey and colour)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_pictures.h"
#include "picture/picture.h"
#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"

int main(int argc, char** argv) {
    using namespace tarnwell;
    using namespace tarnwell::bench;
    const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
    BenchFolder folder("tarnwell-transform-bench");
    for (const int bits : {8, 24}) {
        const std::string path = MakeBitmap(folder, "astronaut_512_c24.bmp", side, bits);
        NullDisplay display;
        Picture picture(path.c_str(), display);
        if (!picture.HasPixels()) return 1;
        TransformedPicture t;
        std::vector<uint8_t> file;
        const double transform = BestOf(5, [&] { TransformPicture(picture.infoHeader, picture.pixels.get(), &t); });
        const double count = BestOf(5, [&] { EntropyBytes(t, *CodingTables(75)); });
        const double write = BestOf(5, [&] { EncodeTransformedToBuffer(t, 75, &file); });
        const double whole = BestOf(5, [&] { EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), 75, &file); });
        std::printf("%d %2d-bit: transform %.1f ms, count %.1f ms, file from coefficients %.1f ms; whole coding %.1f ms\n",
                    side, bits, 1e3 * transform, 1e3 * count, 1e3 * write, 1e3 * whole);
    }
    return 0;
}
