// What exact fitting and small encodes cost, each as a ratio against a peer
// measured in the same run (runs alternate, medians count, so a busy machine
// slows both alike):
//   1. `encode --max-size` at about 1 bit per pixel against one
//      `cjpeg -quality 75` of the same picture, sides 2048 and 4096, grey and
//      colour;
//   2. `curve` (15 %) of a 4096 grey picture against one cjpeg;
//   3. `encode -q 75` at 512 against cjpeg;
//   4. codings per target over a dense sweep of targets over the corpus and an
//      880 x 880 grey picture, for several seeds, with the highest fitting
//      quality checked against a full search of every quality;
//   5. a batch of 60 equal pictures of 2048 against `--jobs 1`;
//   6. a batch of 1000 pictures of 128: the share of the time that flushing
//      files to disk takes (the same batch with the flushes made no-ops by a
//      preloaded library).
// Every ratio line ends with the goal it is measured against. The load of
// the machine is printed at the start and at the end.
//
//   exact_fit_bench [TOOL [RUNS [NOFLUSH.so [PARTS]]]]
//   (defaults: the tool built beside this program, 7, the shim built beside
//   it, "csb"; PARTS picks c: the costs 1-3, s: the sweep 4, b: the batches 5-6)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Paths that Main fills in. The first two are known to be runnable once its check has passed; an
// empty noFlush means there is no shim, and BatchTable then leaves out the flushing measurement.
struct Tools {
    std::string tarnwell, cjpeg, noFlush;
};

// Prints one line with the kernel's load figures. The trailing newline of /proc/loadavg is dropped
// so that the core count stays on the same line; an unreadable file gives an empty text, not an
// error.
void PrintLoad(const char* when) {
    std::string load = ReadText("/proc/loadavg");
    if (!load.empty() && load.back() == '\n') load.pop_back();
    std::printf("load %s: %s (%u cores)\n", when, load.c_str(), std::thread::hardware_concurrency());
}

// Builds the argument list of the peer run. An 8-bit picture gets -grayscale so that cjpeg codes a
// single component; the input goes last, after the options.
std::vector<std::string> Cjpeg(const Tools& tools, const std::string& input, int bits, const std::string& out) {
    std::vector<std::string> args = {tools.cjpeg, "-quality", "75"};
    if (bits == 8) args.push_back("-grayscale");
    args.insert(args.end(), {"-outfile", out, input});
    return args;
}

// Median wall times of `ours` and cjpeg of `input`, run alternately `runs`
// times; {-1, -1} when either fails.
std::pair<double, double> SideBySide(const Tools& tools, const std::vector<std::string>& ours, const std::string& input,
                                     int bits, const BenchFolder& folder, int runs) {
    std::vector<double> a, b;
    // One run of each per round, so a change in the machine's load falls on both lists. A single
    // failure discards the timings gathered so far, since a median over fewer rounds would not
    // match the printed run count.
    for (int r = 0; r < runs; ++r) {
        const Run x = Measure(ours);
        const Run y = Measure(Cjpeg(tools, input, bits, folder.File("cjpeg.jpg")));
        if (x.status != 0 || y.status != 0) return {-1, -1};
        a.push_back(x.seconds);
        b.push_back(y.seconds);
    }
    return {Median(a), Median(b)};
}

// A square test picture, `side` pixels each way, with 8 (grey) or 24 (colour) bits per pixel. The
// tables choose their cases by filtering on these two numbers.
struct BenchPicture {
    std::string path;
    int side = 0, bits = 0;
};

// Prints one result line from SideBySide's pair, ours first and cjpeg second. A negative first
// value marks a failed run, as a measured time is not below zero. The goal is an upper bound: 300
// ms against 200 ms gives 1.50x, which meets 2.0 but misses 1.2.
void Ratio(const char* what, const BenchPicture& p, std::pair<double, double> t, double goal) {
    if (t.first < 0) {
        std::printf("%-28s %5d %2d | failed\n", what, p.side, p.bits);
        return;
    }
    const double ratio = t.first / t.second;
    std::printf("%-28s %5d %2d | %8.1f %8.1f %6.2fx | goal <= %.1fx %s\n", what, p.side, p.bits, 1e3 * t.first,
                1e3 * t.second, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

void CostTable(const Tools& tools, const std::vector<BenchPicture>& pictures, const BenchFolder& folder, int runs) {
    std::printf("\n1-3. whole processes against one cjpeg -quality 75 (median of %d alternating runs)\n", runs);
    std::printf("%-28s %5s %2s | %8s %8s %7s |\n", "", "side", "b", "ours ms", "cjpeg ms", "ratio");
    const std::string out = folder.File("out.jpg");
    for (const BenchPicture& p : pictures) {
        if (p.side < 2048) continue;
        // The limit counts pixels, not input bits, so grey and colour get the same one: 2048 x
        // 2048 / 8 / 1024 = 512 KB, and 2048 KB at side 4096.
        const int kbytes = p.side * p.side / 8 / 1024;  // 1 bit per pixel
        // The goal is tighter at side 4096 (1.5x) than at 2048 (2.0x).
        Ratio("encode --max-size (1 bpp)", p,
              SideBySide(tools, {tools.tarnwell, "encode", p.path, "--max-size", std::to_string(kbytes), "-o", out,
                                 "--force"},
                         p.path, p.bits, folder, runs),
              p.side >= 4096 ? 1.5 : 2.0);
    }
    for (const BenchPicture& p : pictures) {
        if (p.side != 4096 || p.bits != 8) continue;
        // No sample percentage is passed, so the 15 % in the label rests on the tool's own
        // default. Change the label if that default changes.
        Ratio("curve (15 %)", p, SideBySide(tools, {tools.tarnwell, "curve", p.path}, p.path, p.bits, folder, runs),
              0.5);
    }
    for (const BenchPicture& p : pictures) {
        if (p.side != 512) continue;
        Ratio("encode -q 75", p,
              SideBySide(tools, {tools.tarnwell, "encode", p.path, "-q", "75", "-o", out, "--force"}, p.path, p.bits,
                         folder, runs),
              1.2);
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

// Sizes every picture at every quality once, in this process, then runs the tool once per seed and
// limit with all pictures in one call. The tool's reported quality, codings and bytes are then
// compared with what those sizes allow.
void CodingsTable(const Tools& tools, const std::vector<std::string>& inputs, const BenchFolder& folder) {
    std::printf("\n4. --max-size codings over a dense sweep: %zu pictures, targets 2 to 640 KB in steps of 5 %%,"
                " seeds 1, 2, 3\n",
                inputs.size());
    std::vector<std::vector<int64_t>> sizes;
    for (const std::string& input : inputs) sizes.push_back(EverySize(input));
    std::vector<int> kbytesList;
    // Steps grow by 5 %, so small limits repeat once cut to whole KBytes: the first nine values, 2
    // to about 2.95, all become 2. Values never fall, so comparing with the last entry is enough
    // to drop repeats.
    for (double k = 2; k <= 640; k *= 1.05) {
        const int kb = static_cast<int>(k);
        if (kbytesList.empty() || kbytesList.back() != kb) kbytesList.push_back(kb);
    }
    const std::string outDir = folder.File("sweep-out"), json = folder.File("sweep.json");
    fs::create_directories(outDir);
    int cases = 0, atOracle = 0, over = 0;
    // Ordered maps, so seeds and coding counts print in ascending order without a sort.
    std::map<int, std::vector<double>> bySeed;
    std::map<int, int> histogram;
    std::vector<std::string> worst;
    for (const int seed : {1, 2, 3}) {
        for (const int kbytes : kbytesList) {
            std::vector<std::string> args = {tools.tarnwell, "encode"};
            args.insert(args.end(), inputs.begin(), inputs.end());
            args.insert(args.end(), {"--max-size", std::to_string(kbytes), "--seed", std::to_string(seed), "--out-dir",
                                     outDir, "--force", "--json"});
            // Measure truncates the file on each call, so the lines read next belong to this seed
            // and limit alone.
            Measure(args, json);
            std::stringstream lines(ReadText(json));
            std::string line;
            // Line i is taken to describe input i: this relies on the tool printing one JSON line
            // per picture in argument order. Reordering `inputs` after `sizes` is filled would
            // break the match as well.
            for (size_t i = 0; i < inputs.size() && std::getline(lines, line); ++i) {
                const int64_t target = int64_t{kbytes} * 1024;
                if (sizes[i][100] <= target || sizes[i][0] > target) continue;  // the limit does not bind, or nothing fits
                int oracle = -1;
                // Scans all qualities and keeps the last that fits instead of stopping at the
                // first that does not, so the answer holds even where a higher quality gives a
                // smaller file. Negative sizes do not count as fitting.
                for (int q = 0; q <= 100; ++q) {
                    if (sizes[i][static_cast<size_t>(q)] >= 0 && sizes[i][static_cast<size_t>(q)] <= target) oracle = q;
                }
                // IntegerFields leaves out null values, so a list may be empty and must be tested
                // before its first element is read.
                const std::vector<int> quality = IntegerFields(line, "quality"), codes = IntegerFields(line, "codings"),
                                       bytes = IntegerFields(line, "bytes");
                // Counted before the fields are looked at, so a line without a quality still
                // counts as a case and keeps atOracle below cases.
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
    // A seed's entry is created by its first push_back, so the list is not empty here and
    // max_element can be dereferenced.
    for (const auto& [seed, codes] : bySeed) {
        all.insert(all.end(), codes.begin(), codes.end());
        std::printf("  seed %d: %zu cases, median %.1f, max %.0f\n", seed, codes.size(), Median(codes),
                    *std::max_element(codes.begin(), codes.end()));
    }
    std::printf("  codings: histogram");
    for (const auto& [codes, n] : histogram) std::printf(" %d:%d", codes, n);
    std::printf("\n");
    // Entries are in sweep order (seed, then limit, then picture), so these are the first twelve
    // found, not the twelve highest.
    for (size_t k = 0; k < worst.size() && k < 12; ++k) std::printf("  %s\n", worst[k].c_str());
    if (worst.size() > 12) std::printf("  ... and %zu more with 6 or more\n", worst.size() - 12);
    const double median = Median(all), most = all.empty() ? -1 : *std::max_element(all.begin(), all.end());
    std::printf("  all %d cases: median %.1f (goal 2 %s), max %.0f (goal 7 %s); highest fitting quality found in %d "
                "of %d (%s); over the limit %d\n",
                cases, median, median <= 2 ? "met" : "MISSED", most, most <= 7 ? "met" : "MISSED", atOracle, cases,
                atOracle == cases ? "met" : "MISSED", over);
}

// Median wall time of `runs` identical batch calls, or -1 as soon as one exits with a status other
// than 0. Outputs from earlier calls are still in outDir, hence --force. `environment` is set in
// the child process alone, so it does not leak into later runs.
double MedianBatch(const Tools& tools, const std::vector<std::string>& inputs, const std::string& outDir,
                   const std::vector<std::string>& extra, const std::vector<std::string>& environment, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        std::vector<std::string> args = {tools.tarnwell, "encode"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"-q", "75", "--out-dir", outDir, "--force"});
        args.insert(args.end(), extra.begin(), extra.end());
        const Run run = Measure(args, "/dev/null", environment);
        if (run.status != 0) return -1;
        times.push_back(run.seconds);
    }
    return Median(times);
}

void BatchTable(const Tools& tools, const std::vector<BenchPicture>& pictures, const BenchFolder& folder) {
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("\n5-6. batches of encode -q 75\n");
    const std::string outDir = folder.File("batch-out");
    fs::create_directories(outDir);
    std::vector<std::string> equal;
    for (const BenchPicture& p : pictures) {
        // Picks the one colour picture of side 2048. Sixty copies under different names give the
        // tool equal pieces of work, so no single large picture limits the speed-up.
        if (p.side != 2048 || p.bits != 24) continue;
        for (int k = 0; k < 60; ++k) {
            equal.push_back(folder.File("equal-" + std::to_string(k) + ".bmp"));
            std::error_code error;
            fs::copy_file(p.path, equal.back(), fs::copy_options::overwrite_existing, error);
        }
    }
    // Alternating runs: one call with every core, then --jobs 1.
    std::vector<double> all, serial;
    for (int r = 0; r < 3; ++r) {
        // One run per call, because MedianBatch would otherwise finish all runs of one kind before
        // the other starts. The medians are taken below, over the three rounds.
        all.push_back(MedianBatch(tools, equal, outDir, {}, {}, 1));
        serial.push_back(MedianBatch(tools, equal, outDir, {"--jobs", "1"}, {}, 1));
    }
    // With 8 cores the goal is 0.7 x 8 = 5.6x: 12 s with --jobs 1 against 2 s is 6.0x and meets
    // it.
    const double speedUp = Median(serial) / Median(all);
    std::printf("60 equal colour pictures of 2048: %.0f ms, --jobs 1 %.0f ms: speed-up %.2fx | goal >= %.1fx (0.7 x %u) "
                "%s\n",
                1e3 * Median(all), 1e3 * Median(serial), speedUp, 0.7 * cores, cores,
                speedUp >= 0.7 * cores ? "met" : "MISSED");

    if (tools.noFlush.empty()) {
        std::printf("1000 pictures of 128: no flush shim, share not measured\n");
        return;
    }
    // A folder of its own, as MakeBitmap names its files by side and bits, not by source picture,
    // and reuses a scaled PNG it finds. Two sources of the same side in one folder would yield the
    // same picture.
    const BenchFolder small("tarnwell-small-batch");
    std::vector<std::string> inputs;
    const std::string grey = MakeBitmap(small, "camera_512_g8.bmp", 128, 8);
    for (int k = 0; k < 1000; ++k) {
        inputs.push_back(small.File("small-" + std::to_string(k) + ".bmp"));
        std::error_code error;
        fs::copy_file(grey, inputs.back(), fs::copy_options::overwrite_existing, error);
    }
    const std::string smallOut = small.File("out");
    fs::create_directories(smallOut);
    std::vector<double> flushed, unflushed;
    for (int r = 0; r < 3; ++r) {
        flushed.push_back(MedianBatch(tools, inputs, smallOut, {}, {}, 1));
        // The same command as the line above except for the preloaded library, so the difference
        // in time is put down to the flushes.
        unflushed.push_back(MedianBatch(tools, inputs, smallOut, {}, {"LD_PRELOAD=" + tools.noFlush}, 1));
    }
    // Share of the normal time that goes away without flushes: 1000 ms against 900 ms gives 0.10,
    // within the goal of 0.15.
    const double share = (Median(flushed) - Median(unflushed)) / Median(flushed);
    std::printf("1000 grey pictures of 128: %.0f ms, without flushing %.0f ms: flushing %.0f %% of the time | goal <= "
                "15 %% %s\n",
                1e3 * Median(flushed), 1e3 * Median(unflushed), 100 * share, share <= 0.15 ? "met" : "MISSED");
}

// Finds the programs, makes the pictures, then runs the chosen parts. The exit status is 1 when a
// program is missing or a main picture cannot be made; a missed goal is just printed and leaves it
// 0.
int Main(int argc, char** argv) {
    Tools tools;
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    // Defaults follow the build tree: from /b/bench/exact_fit_bench the tool is /b/cli/tarnwell
    // and the shim lies in /b/bench. Measure uses execv, which does not search PATH, so a bare
    // name has to be resolved here.
    tools.tarnwell = FindProgram(argc > 1 ? argv[1] : (self.parent_path().parent_path() / "cli" / "tarnwell").string());
    // Text that is not a number reads as 0 and is raised to 1. This count governs the cost table;
    // the batches use a fixed three rounds.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    tools.noFlush = argc > 3 ? argv[3] : (self.parent_path() / "libno_flush_shim.so").string();
    const std::string parts = argc > 4 ? argv[4] : "csb";
    // Letters may come in any order, and others are ignored: "bs" runs the sweep and the batches
    // without the costs.
    auto wanted = [&](char part) { return parts.find(part) != std::string::npos; };
    if (!fs::exists(tools.noFlush)) tools.noFlush.clear();
    tools.cjpeg = FindProgram("cjpeg");
    // python3 and convert are looked up but not stored, because the picture-making commands start
    // them through the shell.
    if (tools.tarnwell.empty() || tools.cjpeg.empty() || FindProgram("/usr/bin/python3").empty() ||
        FindProgram("convert").empty()) {
        std::fprintf(stderr, "exact_fit_bench: needs the tool, cjpeg, python3 and ImageMagick's convert\n");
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
    // Directory order is unspecified; sorting keeps the argument order, and so the reports, the
    // same between runs. The two 880 pictures are appended after it.
    std::sort(inputs.begin(), inputs.end());
    // Two grey pictures of 880 whose size climbs steeply from quality 90 to
    // 100: one scaled up, one with noise on top.
    const BenchFolder big("tarnwell-880");
    const std::string p880 = MakeBitmap(big, "coffee_400_c24.bmp", 880, 8);
    // Failure here just shortens the sweep, whose heading prints the number of pictures used.
    if (!p880.empty()) inputs.push_back(p880);
    const std::string noisyPng = big.File("noisy.png"), noisy = big.File("noisy-880.bmp");
    // Built by hand because MakeBitmap has no step for noise. The "!" forces exactly 880 x 880
    // whatever the source's proportions, and "&&" skips the BMP step if convert fails.
    const std::string makeNoisy = "convert " + Quoted(std::string(TARNWELL_SHARED_DIR) + "/corpus/camera_512_g8.bmp") +
                                  " -resize 880x880! -attenuate 0.6 +noise Gaussian " + Quoted(noisyPng) +
                                  " && /usr/bin/python3 " + Quoted(std::string(TARNWELL_SHARED_DIR) + "/tools/tobmp.py") +
                                  " " + Quoted(noisyPng) + " " + Quoted(noisy) + " --bits 8";
    if (std::system(makeNoisy.c_str()) == 0) inputs.push_back(noisy);
    if (wanted('s')) CodingsTable(tools, inputs, folder);
    if (wanted('b')) BatchTable(tools, pictures, folder);
    PrintLoad("at end");
    return 0;
}

}  // namespace
}  // namespace tarnwell::bench

int main(int argc, char** argv) { return tarnwell::bench::Main(argc, argv); }
