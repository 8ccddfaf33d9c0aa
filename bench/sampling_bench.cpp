// Sampling time against the picture's side, 512 to 16384 pixels: the draw
// of the rectangles alone, the tree of candidates that the sampler uses
// against the list that moved every candidate behind the one taken (kept
// here only as the reference), and the whole SampleRectangles of a loaded
// picture (draw, blocks made and filled). Prints the best of several runs and the
// ratio old / new; the old draw is skipped where it would take minutes.
//
//   sampling_bench [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "picture/picture.h"
#include "ratecontrol/random.h"
#include "ratecontrol/sampler.h"

namespace tarnwell::bench {
namespace {

// The former draw: candidates in a list in column-major order, each draw
// modulo the candidates left, the taken one erased so the rest move down.
std::vector<int32_t> ListDraw(int32_t s, int32_t n, uint32_t seed) {
    std::vector<int32_t> candidates(static_cast<size_t>(s) * static_cast<size_t>(s));
    for (size_t k = 0; k < candidates.size(); ++k) candidates[k] = static_cast<int32_t>(k);
    RandomGenerator generator(seed);
    std::vector<int32_t> taken;
    taken.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const size_t j = static_cast<size_t>(generator.Draw()) % candidates.size();
        taken.push_back(candidates[j]);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
    }
    return taken;
}

// A 16-bit picture of `side` (so no rate-curve worker starts), written
// in rows of a noise pattern.
std::string WritePicture(const BenchFolder& folder, int side) {
    const std::string path = folder.File("picture-" + std::to_string(side) + ".bmp");
    const uint32_t rowBytes = 2u * static_cast<uint32_t>(side);
    BITMAPFILEHEADER file{};
    file.bfType = kBitmapFileType;
    file.bfOffBits = 54;
    file.bfSize = 54 + rowBytes * static_cast<uint32_t>(side);
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = info.biHeight = side;
    info.biPlanes = 1;
    info.biBitCount = 16;
    info.biSizeImage = rowBytes * static_cast<uint32_t>(side);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return std::string();
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&info, sizeof info, 1, f);
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < rowBytes; ++x) row[x] = static_cast<uint8_t>((x * 2654435761u + y * 40503u) >> 13);
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0 ? path : std::string();
}

int Main(int runs) {
    const uint32_t seed = 1700000000u;
    std::printf("%6s %4s %9s | %12s %12s %9s | %16s\n", "side", "%", "rects", "list draw s", "tree draw s",
                "list/tree", "SampleRectangles s");
    BenchFolder folder("tarnwell-sampling-bench");
    NullDisplay display;
    for (int side = 512; side <= 16384; side *= 2) {
        const int32_t s = side / 16;
        const std::string path = WritePicture(folder, side);
        Picture picture(path.c_str(), 1, display);
        if (!picture.HasPixels()) {
            std::fprintf(stderr, "could not load %s\n", path.c_str());
            return 1;
        }
        for (int percent : {15, 100}) {
            const int32_t n = RectangleCount(percent, s);
            std::vector<int32_t> tree;
            const double treeTime = BestOf(runs, [&] { DrawCandidates(s, n, seed, &tree); });
            // The list's time grows with n x s^2: past about 10^11 moves it is not run.
            const bool listRuns = static_cast<double>(n) * s * s < 2e11;
            double listTime = 0;
            bool same = true;
            if (listRuns) {
                std::vector<int32_t> list;
                listTime = BestOf(side >= 8192 ? 1 : runs, [&] { list = ListDraw(s, n, seed); });
                // Up to 32768 rectangles the two must take the very same ones.
                same = s * s > RandomGenerator::kMaxDraw + 1 || list == tree;
            }
            // Each timed sampling starts from a picture that holds 1 per cent,
            // as a newly opened one holds none: the release of a large earlier
            // sample is not counted.
            double sampleTime = 1e30;
            for (int run = 0; run < runs; ++run) {
                picture.SampleRectangles(1);
                sampleTime = std::min(sampleTime, BestOf(1, [&] { picture.SampleRectangles(percent); }));
            }
            if (listRuns) {
                std::printf("%6d %4d %9d | %12.4f %12.4f %9.1f | %16.4f%s\n", side, percent, n, listTime, treeTime,
                            listTime / treeTime, sampleTime, same ? "" : "  SELECTIONS DIFFER");
            } else {
                std::printf("%6d %4d %9d | %12s %12.4f %9s | %16.4f\n", side, percent, n, "(skipped)", treeTime, "",
                            sampleTime);
            }
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace
}  // namespace tarnwell::bench

int main(int argc, char** argv) { return tarnwell::bench::Main(argc > 1 ? std::atoi(argv[1]) : 3); }
