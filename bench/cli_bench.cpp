// The command-line tool against its peers, each run as a whole process and
// measured side by side in one run (runs alternate, so a busy machine slows
// both alike):
//   1. `encode -q 75` against `cjpeg -quality 75`: wall time and peak memory;
//   2. `encode --max-size` against ImageMagick's `jpeg:extent`: wall time, and
//      the tool's whole-picture codings per target (median and maximum);
//   3. batches: 60 pictures of side 2048 in one call against the same 60 one
//      after another (`--jobs 1`, and one process per picture), with the
//      cores used; and a mixed batch against its largest picture plus the
//      rest spread over the cores.
// Pictures are made at run time from the corpus at sides 512, 2048 and 4096,
// grey and colour. A peer that cannot be found ends the run with a message
// and exit status 1.
//
//   cli_bench [TOOL [RUNS]]   (default: the tool built beside this program, 5)
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/bench_process.h"
#include "picture/picture.h"
#include "tests/support/full_search.h"

namespace tarnwell::bench {
namespace {

namespace fs = std::filesystem;

struct Tools {
    std::string tarnwell, cjpeg, convert;
};

struct BenchPicture {
    std::string path;
    int side = 0, bits = 0;
};

// A copy of `from` at `to`; false on failure.
bool Copy(const std::string& from, const std::string& to) {
    std::error_code error;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

void QualityTable(const Tools& tools, const std::vector<BenchPicture>& pictures, const BenchFolder& folder, int runs) {
    std::printf("\n1. encode -q 75 against cjpeg -quality 75 (median of %d alternating runs; peak = largest)\n", runs);
    std::printf("%-5s %4s | %9s %9s %6s | %9s %9s %6s\n", "side", "bits", "ours ms", "cjpeg ms", "ratio", "ours MiB",
                "cjpeg MiB", "ratio");
    const std::string ours = folder.File("q.jpg"), theirs = folder.File("cjpeg.jpg");
    for (const BenchPicture& p : pictures) {
        std::vector<double> ourTimes, theirTimes;
        double ourPeak = 0, theirPeak = 0;
        for (int r = 0; r < runs; ++r) {
            const Run a = Measure({tools.tarnwell, "encode", p.path, "-q", "75", "-o", ours, "--force"});
            std::vector<std::string> cjpeg = {tools.cjpeg, "-quality", "75"};
            if (p.bits == 8) cjpeg.push_back("-grayscale");
            cjpeg.insert(cjpeg.end(), {"-outfile", theirs, p.path});
            const Run b = Measure(cjpeg);
            if (a.status != 0 || b.status != 0) {
                std::printf("%-5d %4d | failed (tool exit %d, cjpeg exit %d)\n", p.side, p.bits, a.status, b.status);
                break;
            }
            ourTimes.push_back(a.seconds);
            theirTimes.push_back(b.seconds);
            ourPeak = std::max(ourPeak, a.peakMiB);
            theirPeak = std::max(theirPeak, b.peakMiB);
        }
        if (ourTimes.empty()) continue;
        const double a = Median(ourTimes), b = Median(theirTimes);
        std::printf("%-5d %4d | %9.1f %9.1f %5.2fx | %9.1f %9.1f %5.2fx\n", p.side, p.bits, 1e3 * a, 1e3 * b, a / b,
                    ourPeak, theirPeak, ourPeak / theirPeak);
    }
}

// Codings of every --max-size case, for the median and maximum.
void MaxSizeTable(const Tools& tools, const std::vector<BenchPicture>& pictures, const BenchFolder& folder,
                  std::vector<double>* codings) {
    std::printf("\n2. encode --max-size against ImageMagick -define jpeg:extent (targets of 0.5, 1 and 2 bits per pixel)\n");
    std::printf("%-5s %4s %7s | %7s %8s %6s | %8s %6s\n", "side", "bits", "KB", "quality", "ours ms", "codes", "IM ms",
                "ratio");
    const std::string ours = folder.File("m.jpg"), json = folder.File("m.json"), theirs = folder.File("im.jpg");
    double ourTotal = 0, theirTotal = 0;
    for (const BenchPicture& p : pictures) {
        for (const double bitsPerPixel : {0.5, 1.0, 2.0}) {
            const int kbytes = static_cast<int>(bitsPerPixel * p.side * p.side / 8 / 1024);
            const Run a = Measure({tools.tarnwell, "encode", p.path, "--max-size", std::to_string(kbytes), "-o", ours,
                                   "--force", "--json"},
                                  json);
            const Run b = Measure({tools.convert, p.path, "-define", "jpeg:extent=" + std::to_string(kbytes * 1024),
                                   theirs});
            const std::string report = ReadText(json);
            const std::vector<int> quality = IntegerFields(report, "quality"), codes = IntegerFields(report, "codings");
            if (a.status != 0 || b.status != 0 || quality.empty() || codes.empty()) {
                std::printf("%-5d %4d %7d | failed (tool exit %d, convert exit %d)\n", p.side, p.bits, kbytes, a.status,
                            b.status);
                continue;
            }
            codings->push_back(codes[0]);
            ourTotal += a.seconds;
            theirTotal += b.seconds;
            std::printf("%-5d %4d %7d | %7d %8.1f %6d | %8.1f %5.2fx\n", p.side, p.bits, kbytes, quality[0],
                        1e3 * a.seconds, codes[0], 1e3 * b.seconds, a.seconds / b.seconds);
        }
    }
    std::printf("total: ours %.0f ms, ImageMagick %.0f ms, ratio %.2f\n", 1e3 * ourTotal, 1e3 * theirTotal,
                ourTotal / theirTotal);
}

// Codings and oracle agreement on the corpus pictures at 10, 25, 50 and 100
// KBytes, one batch call per limit; the oracle is the highest quality whose
// file from our coder fits, from codings at every quality.
void CorpusCodings(const Tools& tools, const BenchFolder& folder, std::vector<double>* codings) {
    const std::string corpus = std::string(TARNWELL_SHARED_DIR) + "/corpus";
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() == ".bmp") inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    std::vector<std::vector<int32_t>> sizes;
    for (const std::string& input : inputs) {
        NullDisplay display;
        tarnwell::Picture picture(input.c_str(), 1, display);
        picture.WaitForWorker();
        sizes.push_back(tarnwell::test::SizesAtEveryQuality(picture.infoHeader, picture.pixels.get()));
    }
    int cases = 0, atOracle = 0, over = 0;
    const std::string outDir = folder.File("corpus-out");
    fs::create_directories(outDir);
    for (const int kbytes : {10, 25, 50, 100}) {
        std::vector<std::string> args = {tools.tarnwell, "encode"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"--max-size", std::to_string(kbytes), "--out-dir", outDir, "--force", "--json"});
        const std::string json = folder.File("corpus.json");
        Measure(args, json);
        std::stringstream lines(ReadText(json));
        std::string line;
        for (size_t i = 0; i < inputs.size() && std::getline(lines, line); ++i) {
            const int64_t target = int64_t{kbytes} * 1024;
            if (sizes[i][100] <= target) continue;  // the limit does not bind
            const std::vector<int> quality = IntegerFields(line, "quality"), codes = IntegerFields(line, "codings"),
                                   bytes = IntegerFields(line, "bytes");
            const int oracle = tarnwell::test::HighestFittingQuality(sizes[i], target);
            ++cases;
            if (!codes.empty()) codings->push_back(codes[0]);
            if (!quality.empty() && quality[0] == oracle) ++atOracle;
            if (!bytes.empty() && bytes[0] > target) ++over;
        }
    }
    std::printf("corpus at 10, 25, 50, 100 KB: %d cases, quality equals the full-search oracle in %d, over the limit in %d\n",
                cases, atOracle, over);
}

// The tool on `inputs` in one call (with `extra` arguments), writing into `outDir`.
Run Batch(const Tools& tools, const std::vector<std::string>& inputs, const std::string& outDir,
          const std::vector<std::string>& extra) {
    std::vector<std::string> args = {tools.tarnwell, "encode"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-q", "75", "--out-dir", outDir, "--force"});
    args.insert(args.end(), extra.begin(), extra.end());
    return Measure(args);
}

// One process per input, one after another: total wall time and the longest one.
double OneByOne(const Tools& tools, const std::vector<std::string>& inputs, const std::string& outDir,
                std::vector<double>* each) {
    double total = 0;
    for (const std::string& input : inputs) {
        const Run r = Batch(tools, {input}, outDir, {});
        total += r.seconds;
        if (each != nullptr) each->push_back(r.seconds);
    }
    return total;
}

void BatchTable(const Tools& tools, const std::vector<BenchPicture>& pictures, const BenchFolder& folder) {
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("\n3. batches of encode -q 75 (%u cores)\n", cores);
    const std::string outDir = folder.File("batch-out");
    fs::create_directories(outDir);
    // 60 different files of side 2048, grey and colour in turn.
    std::vector<std::string> big;
    for (const BenchPicture& p : pictures) {
        if (p.side != 2048) continue;
        for (int k = 0; k < 30; ++k) {
            big.push_back(folder.File("batch-" + std::to_string(p.bits) + "-" + std::to_string(k) + ".bmp"));
            if (!Copy(p.path, big.back())) {
                std::printf("could not copy %s\n", p.path.c_str());
                return;
            }
        }
    }
    // Three alternating runs of each; the median run counts.
    std::vector<Run> alls, serials;
    for (int r = 0; r < 3; ++r) {
        alls.push_back(Batch(tools, big, outDir, {}));
        serials.push_back(Batch(tools, big, outDir, {"--jobs", "1"}));
    }
    auto median = [](std::vector<Run> runs) {
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
        return runs[runs.size() / 2];
    };
    const Run all = median(alls), serial = median(serials);
    const double processes = OneByOne(tools, big, outDir, nullptr);
    std::printf("60 pictures of side 2048: one call %.0f ms (%.1f cores busy)\n", 1e3 * all.seconds,
                all.cpuSeconds / all.seconds);
    if (serial.status == 0) {
        std::printf("  --jobs 1: %.0f ms, speed-up %.2fx (target %.1fx = 0.7 x %u cores)\n", 1e3 * serial.seconds,
                    serial.seconds / all.seconds, 0.7 * cores, cores);
    } else {
        std::printf("  --jobs 1: not supported by this tool (exit %d)\n", serial.status);
    }
    std::printf("  one process per picture: %.0f ms, speed-up %.2fx\n", 1e3 * processes, processes / all.seconds);
    // The same call without --force: every output exists, so each picture is
    // refused after the planning of the outputs, and what remains is that
    // planning (the same in both calls above).
    std::vector<std::string> refused = {tools.tarnwell, "encode"};
    refused.insert(refused.end(), big.begin(), big.end());
    refused.insert(refused.end(), {"-q", "75", "--out-dir", outDir});
    const Run planning = Measure(refused);
    if (serial.status == 0 && planning.seconds < all.seconds) {
        std::printf("  planning the outputs alone: %.0f ms; coding alone, one call against --jobs 1: %.2fx\n",
                    1e3 * planning.seconds, (serial.seconds - planning.seconds) / (all.seconds - planning.seconds));
    }

    // Mixed: the corpus and the pictures above (every side, grey and colour).
    std::vector<std::string> mixed;
    for (const auto& entry : fs::directory_iterator(std::string(TARNWELL_SHARED_DIR) + "/corpus")) {
        if (entry.path().extension() == ".bmp") mixed.push_back(entry.path().string());
    }
    for (const BenchPicture& p : pictures) mixed.push_back(p.path);
    std::vector<double> each;
    OneByOne(tools, mixed, outDir, &each);
    const double largest = *std::max_element(each.begin(), each.end());
    double rest = -largest;
    for (const double s : each) rest += s;
    const double bound = largest + rest / cores;
    const Run mixedRun = Batch(tools, mixed, outDir, {});
    std::printf("mixed batch of %zu (corpus and the pictures above): one call %.0f ms (%.1f cores busy); largest alone "
                "%.0f ms + rest %.0f ms / %u cores = %.0f ms; ratio %.2f\n",
                mixed.size(), 1e3 * mixedRun.seconds, mixedRun.cpuSeconds / mixedRun.seconds, 1e3 * largest, 1e3 * rest,
                cores, 1e3 * bound, mixedRun.seconds / bound);
}

int Main(int argc, char** argv) {
    Tools tools;
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    tools.tarnwell = FindProgram(argc > 1 ? argv[1] : (self.parent_path().parent_path() / "cli" / "tarnwell").string());
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    tools.cjpeg = FindProgram("cjpeg");
    tools.convert = FindProgram("/usr/bin/convert");
    if (tools.convert.empty()) tools.convert = FindProgram("convert");
    const struct {
        const char* name;
        const std::string& found;
    } needed[] = {{"the tarnwell tool", tools.tarnwell}, {"cjpeg", tools.cjpeg}, {"ImageMagick's convert", tools.convert},
                  {"python3", FindProgram("/usr/bin/python3")}};
    for (const auto& n : needed) {
        if (n.found.empty()) {
            std::fprintf(stderr, "cli_bench: cannot find %s (PATH, or give the tool as the first argument)\n", n.name);
            return 1;
        }
    }
    std::printf("tool %s, cjpeg %s, convert %s, %u cores\n", tools.tarnwell.c_str(), tools.cjpeg.c_str(),
                tools.convert.c_str(), std::thread::hardware_concurrency());
    BenchFolder folder("tarnwell-cli-bench");
    std::vector<BenchPicture> pictures;
    for (const int side : {512, 2048, 4096}) {
        for (const int bits : {8, 24}) {
            const std::string path = MakeBitmap(folder, "astronaut_512_c24.bmp", side, bits);
            if (path.empty()) {
                std::fprintf(stderr, "cli_bench: could not make the %d-bit picture of side %d\n", bits, side);
                return 1;
            }
            pictures.push_back({path, side, bits});
        }
    }
    QualityTable(tools, pictures, folder, runs);
    std::vector<double> codings;
    MaxSizeTable(tools, pictures, folder, &codings);
    CorpusCodings(tools, folder, &codings);
    std::printf("codings per target over all %zu cases: median %.1f, max %.0f\n", codings.size(), Median(codings),
                codings.empty() ? -1.0 : *std::max_element(codings.begin(), codings.end()));
    BatchTable(tools, pictures, folder);
    return 0;
}

}  // namespace
}  // namespace tarnwell::bench

int main(int argc, char** argv) { return tarnwell::bench::Main(argc, argv); }
