// Exact fitting, small encodes, plain-format readers and batches, each row
// against its peer measured in the same run (runs alternate, medians count,
// so a busy machine slows both alike), and each with its goal:
//   c: `encode --max-size` at about 1 bit per pixel against one
//      `cjpeg -quality 75` of the same picture, 4096 and 2048, grey and
//      colour, and at 4096 with the limit at the size of cjpeg's own file; `curve` (15 %) of a 4096 grey picture against one cjpeg;
//      `encode -q 75` at 512 against cjpeg (the start-up of the tool);
//      `encode -q 75` of a 4001 x 2667 PPM and PGM against cjpeg of the same
//      file; the peak memory of `--max-size` at 4096 in bytes per pixel, the
//      child's ru_maxrss from wait4 (the whole process);
//   s: whole-picture libjpeg codings per `--max-size` call (the `codings` of
//      --json) over a dense sweep of targets over the corpus and two 880 x 880
//      grey pictures, for several seeds, with the highest fitting quality
//      checked against a full search of every quality;
//   b: 60 colour pictures of 2048 and 1000 grey pictures of 128 in one call
//      against `xargs -P<cores> cjpeg` of the same files, each run of either
//      writing new files into a fresh folder, and the share of
//      the small batch's time that flushing files to disk takes (the batch
//      with the flushes made no-ops by a preloaded library).
// Every row prints the 1-minute load beside it; the whole load is printed at
// the start and at the end.
//
//   exact_fit_bench [TOOL [RUNS [NOFLUSH.so [PARTS]]]]
//   (defaults: the tool built beside this program, 7, the shim built beside
//   it, "csb"; PARTS picks which of c, s and b above run)
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/bench_process.h"
#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"

namespace tarnwell::bench {
namespace {

namespace fs = std::filesystem;

struct Tools {
    std::string tarnwell, cjpeg, xargs, noFlush;
    unsigned cores = 1;
};

// Prints one line with the kernel's load figures. The trailing newline of /proc/loadavg is dropped
// so that the core count stays on the same line; an unreadable file gives an empty text, not an
// error.
void PrintLoad(const char* when) {
    std::string load = ReadText("/proc/loadavg");
    if (!load.empty() && load.back() == '\n') load.pop_back();
    std::printf("load %s: %s (%u cores)\n", when, load.c_str(), std::thread::hardware_concurrency());
}

// The 1-minute load now, for the end of a row.
std::string LoadNow() {
    std::stringstream load(ReadText("/proc/loadavg"));
    std::string first;
    load >> first;
    return "load " + first;
}

std::vector<std::string> Cjpeg(const Tools& tools, const std::string& input, bool grey, const std::string& out) {
    std::vector<std::string> args = {tools.cjpeg, "-quality", "75"};
    if (grey) args.push_back("-grayscale");
    args.insert(args.end(), {"-outfile", out, input});
    return args;
}

// Medians of `ours` and `peer`, run alternately `runs` times; seconds < 0
// when either fails.
struct Pair {
    double ours = -1, peer = -1, oursPeakMiB = -1;
};

Pair SideBySide(const std::vector<std::string>& ours, const std::vector<std::string>& peer, int runs,
                const std::vector<std::string>& oursEnvironment = {}) {
    std::vector<double> a, b, peak;
    for (int r = 0; r < runs; ++r) {
        const Run x = Measure(ours, "/dev/null", oursEnvironment);
        const Run y = Measure(peer);
        if (x.status != 0 || y.status != 0) return {};
        a.push_back(x.seconds);
        b.push_back(y.seconds);
        peak.push_back(x.peakMiB);
    }
    return {Median(a), Median(b), Median(peak)};
}

// One row: our time against the peer's, the ratio and whether it meets
// `goal` (a ratio at most this).
void RatioRow(const std::string& what, const Pair& t, double goal) {
    if (t.ours < 0) {
        std::printf("%-40s | failed\n", what.c_str());
        return;
    }
    const double ratio = t.ours / t.peer;
    std::printf("%-40s | %9.1f %9.1f %6.2fx | goal <= %.1fx %-6s | %s\n", what.c_str(), 1e3 * t.ours, 1e3 * t.peer,
                ratio, goal, ratio <= goal ? "met" : "MISSED", LoadNow().c_str());
}

void RowHeader(const char* peer) {
    std::printf("%-40s | %9s %9s %7s |\n", "", "ours ms", peer, "ratio");
}

// A square test picture, `side` pixels each way, with 8 (grey) or 24 (colour) bits per pixel. The
// tables choose their cases by filtering on these two numbers.
struct BenchPicture {
    std::string path;
    int side = 0, bits = 0;
};

std::string Label(const char* what, const BenchPicture& p) {
    return std::string(what) + " " + std::to_string(p.side) + (p.bits == 8 ? " grey" : " colour");
}

// `--max-size` at about 1 bit per pixel against cjpeg at 4096 and 2048, and
// its peak memory at 4096 from the same runs.
void ExactFitRows(const Tools& tools, const std::vector<BenchPicture>& pictures, const BenchFolder& folder,
                  int runs) {
    const std::string out = folder.File("out.jpg"), peer = folder.File("cjpeg.jpg");
    std::vector<std::string> memory;
    for (const int side : {4096, 2048}) {
        for (const BenchPicture& p : pictures) {
            if (p.side != side) continue;
            const int kbytes = p.side * p.side / 8 / 1024;  // 1 bit per pixel
            const Pair t = SideBySide({tools.tarnwell, "encode", p.path, "--max-size", std::to_string(kbytes), "-o",
                                       out, "--force"},
                                      Cjpeg(tools, p.path, p.bits == 8, peer), runs);
            RatioRow(Label("encode --max-size (1 bpp)", p), t, side >= 4096 ? 1.0 : 1.2);
            if (side != 4096) continue;
            // Like for like ("q75 size"): the limit is cjpeg's own file at
            // quality 75 (in whole KBytes, rounded up), so that the answer is
            // about 75 too.
            if (Measure(Cjpeg(tools, p.path, p.bits == 8, peer)).status == 0) {
                std::error_code error;
                const auto cjpegBytes = fs::file_size(peer, error);
                const std::string cjpegKbytes = std::to_string(error ? 0 : (cjpegBytes + 1023) / 1024);
                RatioRow(Label("encode --max-size (q75 size)", p),
                         SideBySide({tools.tarnwell, "encode", p.path, "--max-size", cjpegKbytes, "-o", out, "--force"},
                                    Cjpeg(tools, p.path, p.bits == 8, peer), runs),
                         1.0);
            }
            if (t.ours < 0) continue;
            const double perPixel = t.oursPeakMiB * 1048576.0 / (double(p.side) * p.side), goal = p.bits == 8 ? 1.5 : 3.5;
            char row[200];
            std::snprintf(row, sizeof row, "%-40s | %6.1f MiB = %.2f bytes per pixel | goal <= %.1f %-6s | %s",
                          Label("--max-size peak memory", p).c_str(), t.oursPeakMiB, perPixel, goal,
                          perPixel <= goal ? "met" : "MISSED", LoadNow().c_str());
            memory.push_back(row);
        }
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("(peak memory: the child's ru_maxrss, the median of the runs; it reads no lower than this "
                "program's own %.1f MiB)\n",
                static_cast<double>(self.ru_maxrss) / 1024.0);
    for (const std::string& row : memory) std::printf("%s\n", row.c_str());
}

// A 4001 x 2667 PPM and PGM made by ImageMagick from a corpus picture;
// empty paths on failure.
std::vector<std::pair<std::string, bool>> MakePlainPictures(const BenchFolder& folder) {
    const std::string source = Quoted(std::string(TARNWELL_SHARED_DIR) + "/corpus/astronaut_512_c24.bmp");
    const std::string ppm = folder.File("plain-4001x2667.ppm"), pgm = folder.File("plain-4001x2667.pgm");
    const std::string make = "convert " + source + " -resize 4001x2667! -depth 8 " + Quoted(ppm) + " && convert " +
                             Quoted(ppm) + " -colorspace Gray -depth 8 " + Quoted(pgm);
    if (std::system(make.c_str()) != 0) return {};
    return {{ppm, false}, {pgm, true}};
}

void CostTable(const Tools& tools, const std::vector<BenchPicture>& pictures, const BenchFolder& folder, int runs) {
    std::printf("\nc. whole processes against one cjpeg -quality 75 of the same file (median of %d alternating runs)\n",
                runs);
    RowHeader("cjpeg ms");
    ExactFitRows(tools, pictures, folder, runs);
    const std::string out = folder.File("out.jpg"), peer = folder.File("cjpeg.jpg");
    for (const BenchPicture& p : pictures) {
        if (p.side != 4096 || p.bits != 8) continue;
        RatioRow(Label("curve (15 %)", p),
                 SideBySide({tools.tarnwell, "curve", p.path}, Cjpeg(tools, p.path, true, peer), runs), 0.3);
    }
    for (const BenchPicture& p : pictures) {
        if (p.side != 512) continue;
        const std::vector<std::string> ours = {tools.tarnwell, "encode", p.path, "-q", "75", "-o", out, "--force"};
        RatioRow(Label("encode -q 75", p), SideBySide(ours, Cjpeg(tools, p.path, p.bits == 8, peer), runs), 1.1);
        // cjpeg does not flush its file to disk; the tool flushes the file and
        // its folder before it reports it. The same row with the flushes made
        // no-ops tells what that promise costs a small picture.
        if (tools.noFlush.empty()) continue;
        const Pair t = SideBySide(ours, Cjpeg(tools, p.path, p.bits == 8, peer), runs, {"LD_PRELOAD=" + tools.noFlush});
        if (t.ours > 0) {
            std::printf("%-40s | %9.1f %9.1f %6.2fx |\n", "  the same without flushing", 1e3 * t.ours, 1e3 * t.peer,
                        t.ours / t.peer);
        }
    }
    const auto plain = MakePlainPictures(folder);
    if (plain.empty()) std::printf("PPM / PGM 4001x2667: ImageMagick could not make them\n");
    for (const auto& [path, grey] : plain) {
        // cjpeg codes a PGM in grey by itself, as the tool does.
        RatioRow(std::string("encode -q 75 4001x2667 ") + (grey ? "PGM" : "PPM"),
                 SideBySide({tools.tarnwell, "encode", path, "-q", "75", "-o", out, "--force"},
                            Cjpeg(tools, path, false, peer), runs),
                 1.0);
    }
}

// Whole-file sizes at every quality from our coder: the full-search oracle.
std::vector<int64_t> EverySize(const std::string& path) {
    NullDisplay display;
    Picture picture(path.c_str(), display);
    std::vector<int64_t> sizes;
    std::vector<uint8_t> file;
    // The index in the result is the quality, so there are 101 entries; CodingsTable reads entries
    // 0 and 100 directly. The one buffer serves all the codings, as just the sizes are kept.
    for (int q = 0; q <= 100; ++q) {
        sizes.push_back(EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), q, &file));
    }
    return sizes;
}

void CodingsTable(const Tools& tools, const std::vector<std::string>& inputs, const BenchFolder& folder) {
    std::printf("\ns. whole-picture libjpeg codings per --max-size call (codings in --json) over a dense sweep: %zu "
                "pictures, targets 2 to 640 KB in steps of 5 %%, seeds 1, 2, 3\n",
                inputs.size());
    std::vector<std::vector<int64_t>> sizes;
    for (const std::string& input : inputs) sizes.push_back(EverySize(input));
    std::vector<int> kbytesList;
    for (double k = 2; k <= 640; k *= 1.05) {
        const int kb = static_cast<int>(k);
        if (kbytesList.empty() || kbytesList.back() != kb) kbytesList.push_back(kb);
    }
    const std::string outDir = folder.File("sweep-out"), json = folder.File("sweep.json");
    fs::create_directories(outDir);
    int cases = 0, atOracle = 0, over = 0;
    std::map<int, std::vector<double>> bySeed;
    std::map<int, int> histogram;
    std::vector<std::string> worst;
    for (const int seed : {1, 2, 3}) {
        for (const int kbytes : kbytesList) {
            std::vector<std::string> args = {tools.tarnwell, "encode"};
            args.insert(args.end(), inputs.begin(), inputs.end());
            args.insert(args.end(), {"--max-size", std::to_string(kbytes), "--seed", std::to_string(seed), "--out-dir",
                                     outDir, "--force", "--json"});
            Measure(args, json);
            std::stringstream lines(ReadText(json));
            std::string line;
            for (size_t i = 0; i < inputs.size() && std::getline(lines, line); ++i) {
                const int64_t target = int64_t{kbytes} * 1024;
                if (sizes[i][100] <= target || sizes[i][0] > target) continue;  // the limit does not bind, or nothing fits
                int oracle = -1;
                for (int q = 0; q <= 100; ++q) {
                    if (sizes[i][static_cast<size_t>(q)] >= 0 && sizes[i][static_cast<size_t>(q)] <= target) oracle = q;
                }
                const std::vector<int> quality = IntegerFields(line, "quality"), codes = IntegerFields(line, "codings"),
                                       bytes = IntegerFields(line, "bytes");
                ++cases;
                if (!codes.empty()) {
                    bySeed[seed].push_back(codes[0]);
                    ++histogram[codes[0]];
                    if (codes[0] >= 6) {
                        worst.push_back(fs::path(inputs[i]).filename().string() + " " + std::to_string(kbytes) +
                                        " KB seed " + std::to_string(seed) + ": " + std::to_string(codes[0]));
                    }
                }
                if (!quality.empty() && quality[0] == oracle) ++atOracle;
                if (!bytes.empty() && bytes[0] > target) ++over;
            }
        }
    }
    std::vector<double> all;
    for (const auto& [seed, codes] : bySeed) {
        all.insert(all.end(), codes.begin(), codes.end());
        std::printf("  seed %d: %zu cases, median %.1f, max %.0f\n", seed, codes.size(), Median(codes),
                    *std::max_element(codes.begin(), codes.end()));
    }
    std::printf("  codings: histogram");
    for (const auto& [codes, n] : histogram) std::printf(" %d:%d", codes, n);
    std::printf("\n");
    for (size_t k = 0; k < worst.size() && k < 12; ++k) std::printf("  %s\n", worst[k].c_str());
    if (worst.size() > 12) std::printf("  ... and %zu more with 6 or more\n", worst.size() - 12);
    const auto once = histogram.find(1);
    const int single = once == histogram.end() ? 0 : once->second;
    const double share = all.empty() ? 0 : 100.0 * single / static_cast<double>(all.size());
    std::printf("%-40s | %d of %zu calls = %.1f %% | goal >= 95 %% %-6s | %s\n", "calls with exactly 1 coding", single,
                all.size(), share, share >= 95 ? "met" : "MISSED", LoadNow().c_str());
    std::printf("  all %d cases: median %.1f, max %.0f; highest fitting quality found in %d of %d (%s); over the "
                "limit %d (%s)\n",
                cases, Median(all), all.empty() ? -1 : *std::max_element(all.begin(), all.end()), atOracle, cases,
                atOracle == cases ? "met" : "MISSED", over, over == 0 ? "met" : "MISSED");
}

// Each run of a batch writes into a folder of its own, made fresh below
// `outRoot` by the timed command itself (mktemp is a few hundred
// microseconds beside a batch), so that neither side replaces the files of
// the run before: both make new files, as a first run does.
std::vector<std::string> InFreshFolder(const std::string& outRoot, const std::string& command) {
    return {"/bin/sh", "-c", "d=$(mktemp -d -p " + Quoted(outRoot) + ") && " + command};
}

// The tool coding `inputs` in one call (-q 75 into a fresh folder).
std::vector<std::string> OneCall(const Tools& tools, const std::vector<std::string>& inputs,
                                 const std::string& outRoot) {
    std::string command = "exec ";
    command += Quoted(tools.tarnwell);
    command += " encode -q 75 --out-dir \"$d\"";
    for (const std::string& input : inputs) {
        command += ' ';
        command += Quoted(input);
    }
    return InFreshFolder(outRoot, command);
}

// cjpeg of every name in the file `list` (names in `folder`), as many at a
// time as there are cores, each file written into a fresh folder.
std::vector<std::string> XargsCjpeg(const Tools& tools, const std::string& folder, const std::string& list,
                                    bool grey, const std::string& outRoot) {
    return InFreshFolder(outRoot, "cd " + Quoted(folder) + " && exec " + Quoted(tools.xargs) + " -a " +
                                      Quoted(list) + " -P " + std::to_string(tools.cores) + " -I{} " +
                                      Quoted(tools.cjpeg) + " -quality 75" + (grey ? " -grayscale" : "") +
                                      " -outfile \"$d/{}.jpg\" {}");
}

// `count` copies of `source` in `folder`, and the file listing their names
// (without the folder) one a line.
std::vector<std::string> Copies(const BenchFolder& folder, const std::string& source, int count,
                                const std::string& list) {
    std::vector<std::string> copies;
    std::ofstream names(list);
    for (int k = 0; k < count; ++k) {
        const std::string name = "copy-" + std::to_string(k) + ".bmp";
        copies.push_back(folder.File(name));
        std::error_code error;
        fs::copy_file(source, copies.back(), fs::copy_options::overwrite_existing, error);
        names << name << "\n";
    }
    return copies;
}

void BatchTable(const Tools& tools, const std::vector<BenchPicture>& pictures, int runs) {
    std::printf("\nb. batches of encode -q 75 in one call against xargs -P%u cjpeg -quality 75 of the same files "
                "(median of %d alternating runs)\n",
                tools.cores, runs);
    RowHeader("xargs ms");
    for (const BenchPicture& p : pictures) {
        if (p.side != 2048 || p.bits != 24) continue;
        const BenchFolder big("tarnwell-big-batch");
        const std::string list = big.File("list.txt"), outRoot = big.File("out");
        fs::create_directories(outRoot);
        const std::vector<std::string> inputs = Copies(big, p.path, 60, list);
        RatioRow("60 colour pictures of 2048 in one call",
                 SideBySide(OneCall(tools, inputs, outRoot), XargsCjpeg(tools, big.Path(), list, false, outRoot), runs),
                 0.7);
    }
    const BenchFolder small("tarnwell-small-batch");
    const std::string grey = MakeBitmap(small, "camera_512_g8.bmp", 128, 8);
    const std::string list = small.File("list.txt"), outRoot = small.File("out");
    fs::create_directories(outRoot);
    const std::vector<std::string> inputs = Copies(small, grey, 1000, list);
    RatioRow("1000 grey pictures of 128 in one call",
             SideBySide(OneCall(tools, inputs, outRoot), XargsCjpeg(tools, small.Path(), list, true, outRoot), runs),
             0.3);
    if (tools.noFlush.empty()) {
        std::printf("1000 grey pictures of 128: no flush shim, the share of flushing not measured\n");
        return;
    }
    std::vector<double> flushed, unflushed;
    for (int r = 0; r < runs; ++r) {
        const Run with = Measure(OneCall(tools, inputs, outRoot));
        const Run without = Measure(OneCall(tools, inputs, outRoot), "/dev/null", {"LD_PRELOAD=" + tools.noFlush});
        if (with.status != 0 || without.status != 0) return;
        flushed.push_back(with.seconds);
        unflushed.push_back(without.seconds);
    }
    const double share = (Median(flushed) - Median(unflushed)) / Median(flushed);
    // No goal of its own: it tells how much of the row above the durability
    // of each file takes.
    std::printf("%-40s | %9.1f %9.1f %5.0f %% | %s\n", "  flushing's share (without it)",
                1e3 * Median(flushed), 1e3 * Median(unflushed), 100 * share, LoadNow().c_str());
}

int Main(int argc, char** argv) {
    Tools tools;
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    tools.tarnwell = FindProgram(argc > 1 ? argv[1] : (self.parent_path().parent_path() / "cli" / "tarnwell").string());
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    tools.noFlush = argc > 3 ? argv[3] : (self.parent_path() / "libno_flush_shim.so").string();
    const std::string parts = argc > 4 ? argv[4] : "csb";
    auto wanted = [&](char part) { return parts.find(part) != std::string::npos; };
    if (!fs::exists(tools.noFlush)) tools.noFlush.clear();
    tools.cjpeg = FindProgram("cjpeg");
    tools.xargs = FindProgram("xargs");
    tools.cores = std::max(1u, std::thread::hardware_concurrency());
    if (tools.tarnwell.empty() || tools.cjpeg.empty() || tools.xargs.empty() || FindProgram("/usr/bin/python3").empty() ||
        FindProgram("convert").empty()) {
        std::fprintf(stderr, "exact_fit_bench: needs the tool, cjpeg, xargs, python3 and ImageMagick's convert\n");
        return 1;
    }
    std::printf("tool %s, cjpeg %s\n", tools.tarnwell.c_str(), tools.cjpeg.c_str());
    PrintLoad("at start");
    BenchFolder folder("tarnwell-exact-fit-bench");
    std::vector<BenchPicture> pictures;
    for (const int side : {512, 2048, 4096}) {
        for (const int bits : {8, 24}) {
            const std::string path = MakeBitmap(folder, "astronaut_512_c24.bmp", side, bits);
            if (path.empty()) {
                std::fprintf(stderr, "exact_fit_bench: could not make the %d-bit picture of side %d\n", bits, side);
                return 1;
            }
            pictures.push_back({path, side, bits});
        }
    }
    if (wanted('c')) CostTable(tools, pictures, folder, runs);

    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(std::string(TARNWELL_SHARED_DIR) + "/corpus")) {
        if (entry.path().extension() == ".bmp") inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    // Two grey pictures of 880 whose size climbs steeply from quality 90 to
    // 100: one scaled up, one with noise on top.
    const BenchFolder big("tarnwell-880");
    const std::string p880 = MakeBitmap(big, "coffee_400_c24.bmp", 880, 8);
    if (!p880.empty()) inputs.push_back(p880);
    const std::string noisyPng = big.File("noisy.png"), noisy = big.File("noisy-880.bmp");
    const std::string makeNoisy = "convert " + Quoted(std::string(TARNWELL_SHARED_DIR) + "/corpus/camera_512_g8.bmp") +
                                  " -resize 880x880! -attenuate 0.6 +noise Gaussian " + Quoted(noisyPng) +
                                  " && /usr/bin/python3 " + Quoted(std::string(TARNWELL_SHARED_DIR) + "/tools/tobmp.py") +
                                  " " + Quoted(noisyPng) + " " + Quoted(noisy) + " --bits 8";
    if (std::system(makeNoisy.c_str()) == 0) inputs.push_back(noisy);
    if (wanted('s')) CodingsTable(tools, inputs, folder);
    if (wanted('b')) BatchTable(tools, pictures, runs);
    PrintLoad("at end");
    return 0;
}

}  // namespace
}  // namespace tarnwell::bench

int main(int argc, char** argv) { return tarnwell::bench::Main(argc, argv); }
