// A 12-megapixel photo under an upload limit, as whole processes: `encode
// --max-size S --min-quality 70` beside coding its answer directly (`encode
// --max-side L -q Q` with the sides and quality it chose), runs alternating
// so that a busy machine slows both alike; the median of the pairs' ratios,
// wall and CPU. Then what other tools make of the same photo under the same
// limit: ImageMagick's `-define jpeg:extent` (given the limit in bytes, as
// ours counts it: it reads "kb" as 1000 bytes), `jpegoptim --size` on a copy,
// and `vipsthumbnail -s 2048` at Q=75 (no limit: the shrink a user would
// pick by hand). Each row: the photo, the limit, the tool, the sides, the
// quality (ImageMagick's estimate for the others' files), the bytes and the
// median wall time. The photos are made from corpus pictures by ImageMagick
// (4032 x 3024 JPEGs; one with noise, one with EXIF orientation 6 and GPS
// written by exiftool when it is found). The load average is printed before
// and after. A peer that cannot be found is left out with a note.
//
//   shrink_bench [TOOL [RUNS]]   (default: the tool built beside this program, 5)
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
using tarnwell::bench::IntegerFields;
using tarnwell::bench::Measure;
using tarnwell::bench::Median;
using tarnwell::bench::RatioText;
using tarnwell::bench::ReadText;
using tarnwell::bench::Run;
using tarnwell::bench::SecondsText;

struct Photo {
    std::string name, path;
};

void PrintLoad(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) std::printf("load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// The sides and ImageMagick's estimate of the quality of the JPEG at `path`.
std::string Identified(const std::string& path) {
    const std::string text = (fs::path(path).parent_path() / "identify.txt").string();
    if (std::system(("identify -format '%w x %h|%Q' '" + path + "' > '" + text + "' 2>/dev/null").c_str()) != 0) {
        return "-|-";
    }
    return ReadText(text);
}

void Row(const Photo& photo, const std::string& limit, const std::string& tool, const std::string& sides,
         const std::string& quality, long long bytes, double seconds, const std::string& note = "") {
    std::printf("%-24s %6s %-34s %12s %4s %9lld %9s %s\n", photo.name.c_str(), limit.c_str(), tool.c_str(),
                sides.c_str(), quality.c_str(), bytes, SecondsText(seconds).c_str(), note.c_str());
    std::fflush(stdout);
}

// A peer's file under `limit` (or none), timed RUNS times: its row.
void PeerRow(const Photo& photo, const std::string& limit, const std::string& tool, const std::string& out,
             const std::vector<std::string>& args, int runs, const std::string& copyFirst = "") {
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) {
        if (!copyFirst.empty()) fs::copy_file(copyFirst, out, fs::copy_options::overwrite_existing);
        const Run run = Measure(args);
        if (run.status != 0) {
            Row(photo, limit, tool, "-", "-", 0, -1, "(failed)");
            return;
        }
        seconds.push_back(run.seconds);
    }
    const std::string facts = Identified(out);
    const size_t bar = facts.find('|');
    Row(photo, limit, tool, facts.substr(0, bar), facts.substr(bar + 1), static_cast<long long>(fs::file_size(out)),
        Median(seconds));
}

bool MakePhotos(const fs::path& work, std::vector<Photo>* photos) {
    const std::string astronaut = tarnwell::bench::CorpusPath("astronaut_512_c24.bmp");
    const std::string coffee = tarnwell::bench::CorpusPath("coffee_400_c24.bmp");
    const std::string a = (work / "astronaut.jpg").string(), b = (work / "noisy.jpg").string();
    const std::string c = (work / "portrait.jpg").string();
    const std::string resize = " -filter Lanczos -resize 4032x3024! ";
    if (std::system(("convert '" + astronaut + "'" + resize + "-quality 92 '" + a + "'").c_str()) != 0 ||
        std::system(("convert '" + coffee + "'" + resize + "-attenuate 0.3 +noise Gaussian -quality 90 '" + b + "'")
                        .c_str()) != 0 ||
        std::system(("convert '" + coffee + "'" + resize + "-quality 90 '" + c + "'").c_str()) != 0) {
        return false;
    }
    photos->push_back({"astronaut q92", a});
    photos->push_back({"coffee noise q90", b});
    if (!FindProgram("exiftool").empty() &&
        std::system(("exiftool -q -overwrite_original -Orientation#=6 -GPSLatitude=51.5 -GPSLatitudeRef=N "
                     "-GPSLongitude=0.12 -GPSLongitudeRef=W -Make=Phone -Model=Bench '" + c + "'").c_str()) == 0) {
        photos->push_back({"coffee q90 orient 6 GPS", c});
    } else {
        std::printf("(exiftool not found: the third photo has no EXIF)\n");
        photos->push_back({"coffee q90", c});
    }
    return true;
}

// Ours under `kbytes` against the direct coding of its answer, alternating.
void OursRow(const std::string& tool, const Photo& photo, int kbytes, int runs, const fs::path& work) {
    const std::string limit = std::to_string(kbytes) + "k", ours = (work / "ours.jpg").string();
    const std::string direct = (work / "direct.jpg").string(), json = (work / "ours.json").string();
    const std::vector<std::string> shrink = {tool, "encode", photo.path, "--max-size", std::to_string(kbytes),
                                             "--min-quality", "70", "--force", "--json", "-o", ours};
    if (Measure(shrink, json).status != 0) {
        Row(photo, limit, "tarnwell --min-quality 70", "-", "-", 0, -1, "(nothing fits)");
        return;
    }
    const std::string text = ReadText(json);
    const std::vector<int> w = IntegerFields(text, "width"), h = IntegerFields(text, "height");
    const std::vector<int> q = IntegerFields(text, "quality"), bytes = IntegerFields(text, "bytes");
    if (w.empty() || h.empty() || q.empty() || bytes.empty()) return;
    const std::string side = std::to_string(std::max(w[0], h[0])), quality = std::to_string(q[0]);
    const std::vector<std::string> plain = {tool, "encode", photo.path, "--max-side", side, "-q", quality,
                                            "--force", "-o", direct};
    std::vector<double> a, b, wall, cpu;
    for (int r = 0; r < runs; ++r) {
        const Run x = Measure(shrink), y = Measure(plain);
        a.push_back(x.seconds);
        b.push_back(y.seconds);
        wall.push_back(x.seconds / y.seconds);
        cpu.push_back(x.cpuSeconds / std::max(1e-6, y.cpuSeconds));
    }
    const std::string sides = std::to_string(w[0]) + " x " + std::to_string(h[0]);
    char ratio[96];
    std::snprintf(ratio, sizeof ratio, "ratio wall %s, cpu %s", RatioText(Median(wall), 1).c_str(),
                  RatioText(Median(cpu), 1).c_str());
    Row(photo, limit, "tarnwell --min-quality 70", sides, quality, bytes[0], Median(a), ratio);
    Row(photo, limit, "tarnwell --max-side " + side + " -q " + quality, sides, quality,
        static_cast<long long>(fs::file_size(direct)), Median(b));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / "../cli/tarnwell").string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string convert = FindProgram("convert"), jpegoptim = FindProgram("jpegoptim");
    const std::string thumbnail = FindProgram("vipsthumbnail");
    if (convert.empty()) {
        std::fprintf(stderr, "shrink_bench: needs ImageMagick's convert\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("tarnwell-shrink-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::vector<Photo> photos;
    if (!MakePhotos(work, &photos)) {
        std::fprintf(stderr, "shrink_bench: the photos could not be made\n");
        fs::remove_all(work);
        return 1;
    }
    PrintLoad("before");
    std::printf("%-24s %6s %-34s %12s %4s %9s %9s\n", "photo", "limit", "tool", "sides", "q", "bytes", "time");
    for (const Photo& photo : photos) {
        for (const int kbytes : {200, 500}) {
            OursRow(tool, photo, kbytes, runs, work);
            const std::string limit = std::to_string(kbytes) + "k", bytes = std::to_string(kbytes * 1024);
            const std::string magick = (work / "magick.jpg").string(), copy = (work / "copy.jpg").string();
            PeerRow(photo, limit, "convert -define jpeg:extent", magick,
                    {convert, photo.path, "-define", "jpeg:extent=" + bytes, magick}, runs);
            if (!jpegoptim.empty()) {
                PeerRow(photo, limit, "jpegoptim --size", copy,
                        {jpegoptim, "-q", "--size=" + std::to_string(kbytes) + "k", copy}, runs, photo.path);
            }
        }
        if (!thumbnail.empty()) {
            const std::string vips = (work / "vips.jpg").string();
            PeerRow(photo, "-", "vipsthumbnail -s 2048 Q=75", vips, {thumbnail, photo.path, "-s", "2048", "-o",
                    vips + "[Q=75]"}, runs);
        }
    }
    if (jpegoptim.empty() || thumbnail.empty()) std::printf("(jpegoptim or vipsthumbnail not found: left out)\n");
    PrintLoad("after");
    fs::remove_all(work);
    return 0;
}
