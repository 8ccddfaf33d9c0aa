// The tool on TIFF, WebP and GIF pictures against the two peers that read
// them: `encode -q 75 -o -` beside ImageMagick's `convert IN -quality 75
// jpeg:-` and vips' `vips copy IN OUT.jpg[Q=75]`, as whole processes, runs
// alternating so that a busy machine slows all alike; the median wall time
// of RUNS runs each and our time over each peer's. The pictures are made
// from a corpus photograph at two sizes that are neither square nor
// multiples of 8, by ImageMagick and cwebp.
// A peer that cannot be found is shown as "-".
//
//   scan_web_formats_bench [TOOL [RUNS]]   (default: the tool built beside this program, 5)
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

struct Kind {
    const char* name;
    const char* extension;
    const char* make;  // shell command: %in the source picture, %out the file made
};

std::string Expand(std::string text, const std::string& in, const std::string& out) {
    for (size_t at; (at = text.find("%in")) != std::string::npos;) text.replace(at, 3, "'" + in + "'");
    for (size_t at; (at = text.find("%out")) != std::string::npos;) text.replace(at, 4, "'" + out + "'");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / "../cli/tarnwell").string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string convert = FindProgram("convert"), vips = FindProgram("vips");
    if (convert.empty() || FindProgram("cwebp").empty()) {
        std::fprintf(stderr, "scan_web_formats_bench: needs ImageMagick's convert and cwebp\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("tarnwell-scan-web-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string corpus = tarnwell::bench::CorpusPath("astronaut_512_c24.bmp");
    const Kind kinds[] = {
        {"TIFF RGB LZW", "tif", "convert %in -compress LZW tiff:%out"},
        {"TIFF RGB 16-bit Deflate", "tif", "convert %in -depth 16 -compress Zip tiff:%out"},
        {"TIFF grey 8-bit, tiled", "tif", "convert %in -colorspace gray -define tiff:tile-geometry=256x256 tiff:%out"},
        {"TIFF 1-bit CCITT G4", "tif", "convert %in -monochrome -compress Group4 tiff:%out"},
        {"WebP lossy", "webp", "convert %in png:%out.png && cwebp -quiet -q 80 %out.png -o %out"},
        {"WebP lossless, alpha", "webp", "convert %in -alpha set png32:%out.png && cwebp -quiet -lossless %out.png -o %out"},
        {"GIF", "gif", "convert %in -colors 256 gif:%out"},
    };
    std::printf("%-26s %-10s %10s %10s %6s %10s %6s\n", "kind", "size", "tool -q", "convert", "ratio", "vips", "ratio");
    for (const char* size : {"1001x667", "4001x2667"}) {
        const std::string source = (work / "source.png").string();
        if (std::system(("convert '" + corpus + "' -resize " + size + "! '" + source + "'").c_str()) != 0) continue;
        for (const Kind& kind : kinds) {
            const std::string input = (work / (std::string("in.") + kind.extension)).string();
            if (std::system(Expand(kind.make, source, input).c_str()) != 0) {
                std::printf("%-26s %-10s could not be made\n", kind.name, size);
                continue;
            }
            const std::string vipsOut = (work / "vips.jpg").string() + "[Q=75]";
            std::vector<double> ours, magick, theirs;
            for (int r = 0; r < runs; ++r) {
                ours.push_back(Measure({tool, "encode", input, "-q", "75", "-o", "-"}).seconds);
                magick.push_back(Measure({convert, input + "[0]", "-quality", "75", "jpeg:-"}).seconds);
                if (!vips.empty()) theirs.push_back(Measure({vips, "copy", input, vipsOut}).seconds);
            }
            const double a = Median(ours), b = Median(magick), c = vips.empty() ? -1 : Median(theirs);
            std::printf("%-26s %-10s %10s %10s %6s %10s %6s\n", kind.name, size, SecondsText(a).c_str(), SecondsText(b).c_str(),
                        RatioText(a, b).c_str(), SecondsText(c).c_str(), RatioText(a, c).c_str());
            std::fflush(stdout);
        }
    }
    fs::remove_all(work);
    return 0;
}
