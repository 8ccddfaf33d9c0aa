// The coding switches as whole processes, measured side by side in one run:
//   1. `encode --max-size --optimize` of a picture of side 4096 (grey and
//      colour, limits of 0.5, 1 and 2 bits per pixel) against one
//      `cjpeg -optimize -quality 75` of the same picture: wall time, median
//      of alternating runs, and the ratio (the target is 1.5 at most); the
//      same for --progressive and --sample 1x1 against cjpeg with those
//      switches, for comparison. Beside them, one coding of ours at the
//      quality reached (`-q Q` with the switch): what the file alone costs;
//   2. the corpus: bytes at quality 75 and the quality --max-size reaches
//      under three limits, for the default, --optimize, --progressive and
//      --progressive --sample 1x1, beside cjpeg's files with the same
//      switches and jpegoptim --all-progressive run on our default files.
// A peer that cannot be found ends the run with a message and exit status 1.
//
//   coding_bench [TOOL [RUNS]]   (default: the tool built beside this program, 5)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/bench_process.h"

namespace tarnwell::bench {
namespace {

namespace fs = std::filesystem;

struct Tools {
    std::string tarnwell, cjpeg, jpegoptim;
};

struct Switches {
    const char* name;
    std::vector<std::string> ours, cjpeg;
};

const Switches kSwitches[] = {
    {"default", {}, {}},
    {"--optimize", {"--optimize"}, {"-optimize"}},
    {"--progressive", {"--progressive"}, {"-progressive"}},
    {"--progressive --sample 1x1", {"--progressive", "--sample", "1x1"}, {"-progressive", "-sample", "1x1"}},
};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int64_t FileBytes(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// cjpeg with `switches` at `quality` into `out`; grey pictures stay grey.
std::vector<std::string> Cjpeg(const Tools& tools, const std::string& input, int bits, int quality,
                               const std::vector<std::string>& switches, const std::string& out) {
    std::vector<std::string> args = {tools.cjpeg, "-quality", std::to_string(quality)};
    if (bits == 8) args.push_back("-grayscale");
    args = Joined(args, switches);
    return Joined(args, {"-outfile", out, input});
}

void TimeTable(const Tools& tools, const BenchFolder& folder, int runs) {
    std::printf("\n1. encode --max-size with a coding switch against one cjpeg -quality 75 with the same switch, side 4096"
                " (median of %d alternating runs)\n",
                runs);
    std::printf("%-28s %4s %6s | %7s %6s %9s | %9s %6s | %9s %6s\n", "switches", "bits", "KB", "quality", "codes",
                "ours ms", "cjpeg ms", "ratio", "-q Q ms", "ratio");
    const std::string ours = folder.File("m.jpg"), json = folder.File("m.json"), theirs = folder.File("c.jpg");
    for (const int bits : {8, 24}) {
        const std::string input = MakeBitmap(folder, "astronaut_512_c24.bmp", 4096, bits);
        if (input.empty()) {
            std::printf("could not make the %d-bit picture of side 4096\n", bits);
            continue;
        }
        for (const Switches& s : kSwitches) {
            if (s.ours.empty()) continue;
            for (const double bitsPerPixel : {0.5, 1.0, 2.0}) {
                const int kbytes = static_cast<int>(bitsPerPixel * 4096 * 4096 / 8 / 1024);
                const std::vector<std::string> search = Joined(
                    {tools.tarnwell, "encode", input, "--max-size", std::to_string(kbytes), "-o", ours, "--force", "--json"},
                    s.ours);
                Measure(search, json);
                const std::string report = ReadText(json);
                const std::vector<int> quality = IntegerFields(report, "quality"), codes = IntegerFields(report, "codings");
                if (quality.empty() || codes.empty()) {
                    std::printf("%-28s %4d %6d | failed\n", s.name, bits, kbytes);
                    continue;
                }
                const std::vector<std::string> once = Joined(
                    {tools.tarnwell, "encode", input, "-q", std::to_string(quality[0]), "-o", ours, "--force"}, s.ours);
                std::vector<double> a, b, c;
                for (int r = 0; r < runs; ++r) {
                    const Run mine = Measure(search), peer = Measure(Cjpeg(tools, input, bits, 75, s.cjpeg, theirs)),
                              single = Measure(once);
                    if (mine.status != 0 || peer.status != 0 || single.status != 0) break;
                    a.push_back(mine.seconds);
                    b.push_back(peer.seconds);
                    c.push_back(single.seconds);
                }
                if (a.empty()) {
                    std::printf("%-28s %4d %6d | failed\n", s.name, bits, kbytes);
                    continue;
                }
                std::printf("%-28s %4d %6d | %7d %6d %9.1f | %9.1f %5.2fx | %9.1f %5.2fx\n", s.name, bits, kbytes,
                            quality[0], codes[0], 1e3 * Median(a), 1e3 * Median(b), Median(a) / Median(b),
                            1e3 * Median(c), Median(c) / Median(b));
            }
        }
    }
}

// The quality `--max-size` reaches with `switches`, -1 when none fits.
int QualityReached(const Tools& tools, const std::string& input, int kbytes, const std::vector<std::string>& switches,
                   const BenchFolder& folder) {
    const std::string json = folder.File("q.json");
    Measure(Joined({tools.tarnwell, "encode", input, "--max-size", std::to_string(kbytes), "-o", folder.File("q.jpg"),
                    "--force", "--json"},
                   switches),
            json);
    const std::vector<int> quality = IntegerFields(ReadText(json), "quality");
    return quality.empty() ? -1 : quality[0];
}

void CorpusTable(const Tools& tools, const BenchFolder& folder) {
    const int limits[] = {10, 25, 50};
    std::printf("\n2. the corpus: bytes at quality 75 (ours, cjpeg with the same switches; jpegoptim --all-progressive on"
                " our default file) and the quality --max-size reaches at %d, %d and %d KB\n",
                limits[0], limits[1], limits[2]);
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(std::string(TARNWELL_SHARED_DIR) + "/corpus")) {
        if (entry.path().extension() == ".bmp") inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    std::printf("%-22s %-28s | %8s %8s %9s | %4s %4s %4s\n", "picture", "switches", "ours", "cjpeg", "jpegoptim", "10K",
                "25K", "50K");
    const std::string ours = folder.File("o.jpg"), theirs = folder.File("t.jpg"), optimised = folder.File("opt");
    fs::create_directories(optimised);
    for (const std::string& input : inputs) {
        const int bits = input.find("_g8") != std::string::npos ? 8 : 24;
        for (const Switches& s : kSwitches) {
            Measure(Joined({tools.tarnwell, "encode", input, "-q", "75", "-o", ours, "--force"}, s.ours));
            Measure(Cjpeg(tools, input, bits, 75, s.cjpeg, theirs));
            std::string jpegoptim = "";
            if (s.ours.empty()) {
                Measure({tools.jpegoptim, "--all-progressive", "-q", "-d", optimised, "-o", ours});
                jpegoptim = std::to_string(FileBytes(optimised + "/o.jpg"));
            }
            std::printf("%-22s %-28s | %8lld %8lld %9s |", fs::path(input).filename().string().c_str(), s.name,
                        static_cast<long long>(FileBytes(ours)), static_cast<long long>(FileBytes(theirs)),
                        jpegoptim.c_str());
            for (const int kbytes : limits) std::printf(" %4d", QualityReached(tools, input, kbytes, s.ours, folder));
            std::printf("\n");
        }
    }
}

int Main(int argc, char** argv) {
    Tools tools;
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    tools.tarnwell = FindProgram(argc > 1 ? argv[1] : (self.parent_path().parent_path() / "cli" / "tarnwell").string());
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    tools.cjpeg = FindProgram("cjpeg");
    tools.jpegoptim = FindProgram("jpegoptim");
    const struct {
        const char* name;
        const std::string& found;
    } needed[] = {{"the tarnwell tool", tools.tarnwell}, {"cjpeg", tools.cjpeg}, {"jpegoptim", tools.jpegoptim},
                  {"python3", FindProgram("/usr/bin/python3")}};
    for (const auto& n : needed) {
        if (n.found.empty()) {
            std::fprintf(stderr, "coding_bench: cannot find %s (PATH, or give the tool as the first argument)\n", n.name);
            return 1;
        }
    }
    BenchFolder folder("tarnwell-coding-bench");
    TimeTable(tools, folder, runs);
    CorpusTable(tools, folder);
    return 0;
}

}  // namespace
}  // namespace tarnwell::bench

int main(int argc, char** argv) { return tarnwell::bench::Main(argc, argv); }
