// Shrinking a 12-megapixel photo (4032 x 3024, made by ImageMagick from a
// corpus picture) as whole processes: `encode --max-side N -q 75` beside
// `vipsthumbnail -s N -o OUT.jpg[Q=75]` (which decodes a JPEG shrunk on
// load, as the tool does) and ImageMagick's `convert -filter Lanczos
// -resize NxN -quality 75`, runs alternating so that a busy machine slows
// all alike; the median wall time of RUNS runs each, our time over each
// peer's, and our CPU time over vips'. A peer that cannot be found is "-".
//
//   resize_bench [TOOL [RUNS]]   (default: the tool built beside this program, 5)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/bench_process.h"

namespace {

namespace fs = std::filesystem;
using tarnwell::bench::FindProgram;
using tarnwell::bench::Measure;
using tarnwell::bench::Median;
using tarnwell::bench::RatioText;
using tarnwell::bench::SecondsText;

}  // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / "../cli/tarnwell").string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string convert = FindProgram("convert"), thumbnail = FindProgram("vipsthumbnail");
    if (convert.empty()) {
        std::fprintf(stderr, "resize_bench: needs ImageMagick's convert\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("tarnwell-resize-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string photo = (work / "photo.jpg").string(), png = (work / "photo.png").string();
    const std::string corpus = tarnwell::bench::CorpusPath("astronaut_512_c24.bmp");
    if (std::system(("convert '" + corpus + "' -filter Lanczos -resize 4032x3024! -quality 92 '" + photo + "'").c_str()) != 0 ||
        std::system(("convert '" + photo + "' '" + png + "'").c_str()) != 0) {
        std::fprintf(stderr, "resize_bench: the photo could not be made\n");
        return 1;
    }
    const std::string ours = (work / "ours.jpg").string(), theirs = (work / "vips.jpg").string() + "[Q=75]";
    const std::string magick = (work / "magick.jpg").string();
    std::printf("%-22s %6s %10s %10s %6s %10s %6s %8s\n", "input", "side", "tool", "vips", "ratio", "convert", "ratio",
                "cpu/vips");
    for (const std::string& input : {photo, png}) {
        for (int side : {2048, 1024}) {
            const std::string n = std::to_string(side);
            std::vector<double> a, b, c, aCpu, bCpu;
            for (int r = 0; r < runs; ++r) {
                const auto t = Measure({tool, "encode", input, "--max-side", n, "-q", "75", "--force", "-o", ours});
                a.push_back(t.seconds);
                aCpu.push_back(t.cpuSeconds);
                if (!thumbnail.empty()) {
                    const auto v = Measure({thumbnail, input, "-s", n, "-o", theirs});
                    b.push_back(v.seconds);
                    bCpu.push_back(v.cpuSeconds);
                }
                c.push_back(Measure({convert, input, "-filter", "Lanczos", "-resize", n + "x" + n, "-quality", "75", magick})
                                .seconds);
            }
            const double x = Median(a), y = thumbnail.empty() ? -1 : Median(b), z = Median(c);
            const double xc = Median(aCpu), yc = thumbnail.empty() ? -1 : Median(bCpu);
            const std::string name = fs::path(input).extension() == ".jpg" ? "JPEG 4032x3024 q92" : "PNG 4032x3024";
            std::printf("%-22s %6d %10s %10s %6s %10s %6s %8s\n", name.c_str(), side, SecondsText(x).c_str(),
                        SecondsText(y).c_str(), RatioText(x, y).c_str(), SecondsText(z).c_str(), RatioText(x, z).c_str(),
                        RatioText(xc, yc).c_str());
            std::fflush(stdout);
        }
    }
    fs::remove_all(work);
    return 0;
}
