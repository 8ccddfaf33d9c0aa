// Encoding to a size limit, ours against ImageMagick's jpeg:extent, on the
// corpus (grey and colour) for limits of 10, 25, 50 and 100 KBytes (limits
// above a picture's quality-100 size are skipped). Both run as processes, one
// per picture and limit, timed by the wall clock; ours once more as a single
// batch of every picture. ImageMagick reads "NKB" as N x 1000 bytes, so it is
// given the limit in bytes (N x 1024), the unit ours uses. For each: how
// often the file exceeds the limit, and how often the quality equals the
// oracle, the highest quality whose file from that same coder fits (ours: our
// coder at every quality; ImageMagick's: its files at -quality 1..100).
// usage: extent_bench [TOOL] (default: the tool built beside this program)
// A tool it compares with that cannot be found ends the run with a message
// and exit status 1, before anything is measured.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/console_display.h"
#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/full_search.h"

namespace {

namespace fs = std::filesystem;

const char* const kPictures[] = {"camera_512_g8.bmp", "camera_360_g8.bmp", "moon_512_g8.bmp",
                                 "astronaut_512_g8.bmp", "astronaut_512_c24.bmp", "astronaut_200_c24.bmp",
                                 "coffee_400_g8.bmp", "coffee_400_c24.bmp", "coins_288_g8.bmp",
                                 "coins_296_g8.bmp", "text_160_g8.bmp", "page_176_g8.bmp"};
const int kTargets[] = {10, 25, 50, 100};
const char* const kConvert = "/usr/bin/convert";
const char* const kIdentify = "/usr/bin/identify";

bool Executable(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::is_regular_file(status) &&
           (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
               fs::perms::none;
}

double Seconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) std::printf("(exit %d) %s\n", status, command.c_str());
    return seconds;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int64_t Size(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// The integer member `key` of the tool's JSON line; -1 when absent or null.
int IntegerField(const std::string& json, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    const size_t at = json.find(marker);
    if (at == std::string::npos || json.compare(at + marker.size(), 4, "null") == 0) return -1;
    return std::atoi(json.c_str() + at + marker.size());
}

// Sizes of ImageMagick's files at -quality 1..100 (index 0 unused), from one process.
std::vector<int64_t> MagickSizes(const std::string& input, const fs::path& dir) {
    std::string command = std::string(kConvert) + " '" + input + "'";
    for (int q = 1; q <= 100; ++q) command += " -quality " + std::to_string(q) + " -write '" + (dir / ("im" + std::to_string(q) + ".jpg")).string() + "'";
    command += " null: 2>/dev/null";
    Seconds(command);
    std::vector<int64_t> sizes(101, -1);
    for (int q = 1; q <= 100; ++q) sizes[static_cast<size_t>(q)] = Size(dir / ("im" + std::to_string(q) + ".jpg"));
    return sizes;
}

struct Tally {
    double seconds = 0;
    int over = 0, atOracle = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwell;
    // The build tree's tool, found from this program's own absolute path (a
    // relative argv[0] such as "./extent_bench" has no usable parent).
    std::error_code unknown;
    const fs::path self = fs::canonical("/proc/self/exe", unknown);
    const std::string tool = argc > 1 ? argv[1] : (self.parent_path().parent_path() / "cli" / "tarnwell").string();
    for (const std::string& needed : {tool, std::string(kConvert), std::string(kIdentify)}) {
        if (!Executable(needed)) {
            std::fprintf(stderr, "extent_bench: cannot find %s (give the tool as the first argument)\n", needed.c_str());
            return 1;
        }
    }
    const fs::path dir = fs::temp_directory_path() / "tarnwell-extent-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::printf("%-22s %5s | %7s %7s %6s %6s %7s | %7s %7s %6s %6s %7s | %5s\n", "picture", "KB", "ours.q", "bytes",
                "oracle", "codes", "ms", "IM.q", "bytes", "oracle", "", "ms", "ratio");
    Tally ours, magick;
    int cases = 0;
    std::vector<std::string> batch;
    for (const char* name : kPictures) {
        const std::string input = std::string(TARNWELL_SHARED_DIR) + "/corpus/" + name;
        cli::ConsoleDisplay display;
        Picture picture(input.c_str(), 15, display);
        picture.WaitForWorker();
        const std::vector<int32_t> sizes = test::SizesAtEveryQuality(picture.infoHeader, picture.pixels.get());
        const std::vector<int64_t> magickSizes = MagickSizes(input, dir);
        batch.push_back(input);
        for (int kbytes : kTargets) {
            const int64_t target = int64_t{kbytes} * 1024;
            if (target > sizes[100]) continue;
            ++cases;
            const fs::path ourFile = dir / "ours.jpg", json = dir / "ours.json", imFile = dir / "im.jpg";
            const double ourSeconds = Seconds("'" + tool + "' encode '" + input + "' --max-size " + std::to_string(kbytes) +
                                              " -o '" + ourFile.string() + "' --force --json > '" + json.string() + "'");
            const double imSeconds = Seconds(std::string(kConvert) + " '" + input + "' -define jpeg:extent=" +
                                             std::to_string(target) + " '" + imFile.string() + "'");
            const std::string report = ReadText(json);
            const int ourQuality = IntegerField(report, "quality");
            const int64_t ourBytes = Size(ourFile);
            const int ourOracle = test::HighestFittingQuality(sizes, target);
            const std::string q = dir / "q.txt";
            Seconds(std::string(kIdentify) + " -format %Q '" + imFile.string() + "' > '" + q + "'");
            const int imQuality = std::atoi(ReadText(q).c_str());
            const int64_t imBytes = Size(imFile);
            const int imOracle = test::HighestFittingQuality(magickSizes, target);
            const std::string codings = std::to_string(IntegerField(report, "codings"));
            ours.seconds += ourSeconds;
            magick.seconds += imSeconds;
            ours.over += ourBytes > target;
            magick.over += imBytes > target;
            ours.atOracle += ourQuality == ourOracle;
            magick.atOracle += imQuality == imOracle;
            std::printf("%-22s %5d | %7d %7lld %6d %6s %7.1f | %7d %7lld %6d %6s %7.1f | %5.2f\n", name, kbytes, ourQuality,
                        static_cast<long long>(ourBytes), ourOracle, codings.c_str(), 1000 * ourSeconds, imQuality,
                        static_cast<long long>(imBytes), imOracle, "", 1000 * imSeconds, ourSeconds / imSeconds);
        }
    }
    std::string all = "'" + tool + "' encode";
    for (const std::string& input : batch) all += " '" + input + "'";
    double batchSeconds = 0;
    for (int kbytes : kTargets) {
        batchSeconds += Seconds(all + " --max-size " + std::to_string(kbytes) + " --out-dir '" + dir.string() +
                                "' --force > /dev/null");
    }
    std::printf("\ncases %d\n", cases);
    std::printf("time: ours %.0f ms, ImageMagick %.0f ms, ratio ours/ImageMagick %.2f\n", 1000 * ours.seconds,
                1000 * magick.seconds, ours.seconds / magick.seconds);
    std::printf("over the limit: ours %d of %d, ImageMagick %d of %d\n", ours.over, cases, magick.over, cases);
    std::printf("quality equals its coder's oracle: ours %d of %d, ImageMagick %d of %d\n", ours.atOracle, cases,
                magick.atOracle, cases);
    std::printf("ours as one batch per limit (all %zu pictures, every core): %.0f ms for the four limits\n",
                batch.size(), 1000 * batchSeconds);
    fs::remove_all(dir);
    return 0;
}
