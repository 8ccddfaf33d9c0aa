// The tool on every kind of picture it reads, against cjpeg on the kinds
// cjpeg reads too: `encode -q 75 -o -` and `cjpeg -quality 75` as whole
// processes, both writing to standard output (/dev/null),
// runs alternating so that a busy machine slows both alike, median wall time
// of RUNS runs each and their ratio; `--max-size` (a tenth of the picture's
// grey bytes) timed beside them. The pictures are made from a corpus
// photograph with ImageMagick at two sizes that are neither square nor
// multiples of 8. A peer or a tool that cannot be found ends the run with a
// message and exit status 1.
//
//   formats_bench [TOOL [RUNS]]   (default: the tool built beside this program, 5)
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Wall seconds of `args` as a process (stdout and stderr to /dev/null); -1
// when it did not exit with 0.
double Seconds(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Kind {
    const char* name;
    const char* convert;  // ImageMagick's arguments before the output, which is "{prefix}:{file}"
    const char* output;   // ImageMagick's output format and file extension, "BMP3:bmp"
    bool cjpegReads;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / "../cli/tarnwell").string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (Seconds({tool, "--version"}) < 0 || Seconds({"cjpeg", "-version"}) < 0 ||
        Seconds({"convert", "-version"}) < 0) {
        std::fprintf(stderr, "formats_bench: needs %s, cjpeg and ImageMagick's convert\n", tool.c_str());
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("tarnwell-formats-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string corpus = std::string(TARNWELL_SHARED_DIR) + "/corpus/astronaut_512_c24.bmp";
    const Kind kinds[] = {
        {"BMP 24-bit", "-type truecolor", "BMP3:bmp", true},
        {"BMP 32-bit masks", "-define bmp:subtype=ARGB32", "BMP:bmp", true},
        {"BMP 8-bit grey", "-colorspace gray -type grayscale -compress none", "BMP3:bmp", true},
        {"BMP 8-bit palette", "-colors 200 -type palette -compress none", "BMP3:bmp", true},
        {"BMP RLE8", "-colors 200 -type palette -compress RLE", "BMP3:bmp", false},
        {"BMP 4-bit", "-colors 16 -compress none", "BMP3:bmp", true},
        {"BMP 16-bit 5-6-5", "-define bmp:subtype=RGB565", "BMP:bmp", false},
        {"PPM 8-bit", "-depth 8", "ppm:ppm", true},
        {"PPM 16-bit", "-depth 16", "ppm:ppm", true},
        {"PGM 8-bit", "-colorspace gray -depth 8", "pgm:pgm", true},
        {"PNG RGB 8-bit", "", "png24:png", false},
        {"PNG RGBA 16-bit interlaced", "-alpha set -depth 16 -interlace PNG", "png64:png", false},
        {"PNG grey 8-bit", "-colorspace gray -depth 8", "png:png", false},
        {"PNG palette", "-colors 200", "png8:png", false},
        {"JPEG baseline", "-quality 90", "jpeg:jpg", false},
        {"JPEG progressive", "-quality 90 -interlace JPEG", "jpeg:jpg", false},
    };
    std::printf("%-28s %-11s %10s %10s %7s %12s\n", "kind", "size", "tool -q", "cjpeg", "ratio", "--max-size");
    for (const char* size : {"1001x667", "4001x2667"}) {
        for (const Kind& kind : kinds) {
            const std::string format = kind.output;
            const std::string prefix = format.substr(0, format.find(':'));
            const fs::path input = work / ("in." + format.substr(format.find(':') + 1));
            const std::string make = "convert '" + corpus + "' -resize " + size + "! " + kind.convert + " " + prefix +
                                     ":'" + input.string() + "'";
            if (std::system(make.c_str()) != 0) {
                std::printf("%-28s %-11s could not be made\n", kind.name, size);
                continue;
            }
            const std::string target = std::to_string(std::max(1, std::atoi(size) * std::atoi(std::string(size).substr(std::string(size).find('x') + 1).c_str()) / 10240));
            std::vector<double> ours, theirs, fits;
            for (int r = 0; r < runs; ++r) {
                ours.push_back(Seconds({tool, "encode", input.string(), "-q", "75", "-o", "-"}));
                if (kind.cjpegReads) theirs.push_back(Seconds({"cjpeg", "-quality", "75", input.string()}));
                fits.push_back(Seconds({tool, "encode", input.string(), "--max-size", target, "-o", "-"}));
            }
            const double a = Median(ours), b = kind.cjpegReads ? Median(theirs) : -1, c = Median(fits);
            char ratio[16] = "-", cj[16] = "-";
            if (a > 0 && b > 0) {
                std::snprintf(ratio, sizeof ratio, "%.2f", a / b);
                std::snprintf(cj, sizeof cj, "%.3f s", b);
            } else if (kind.cjpegReads) {
                std::snprintf(cj, sizeof cj, "fails");
            }
            std::printf("%-28s %-11s %8.3f s %10s %7s %10.3f s\n", kind.name, size, a, cj, ratio, c);
            std::fflush(stdout);
        }
    }
    fs::remove_all(work);
    return 0;
}
