// Accuracy of encoding by size: for every 8-bit corpus picture and targets of
// 10, 25, 50 and 100 KBytes, the quality the spline through the rate curve
// chooses, the file size written, its error relative to the target, and the
// oracle quality (the highest whose whole file fits, found by coding every
// quality). Targets above the picture's quality-100 size are skipped. The
// sampling seed is fixed so runs repeat.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "cli/console_display.h"
#include "picture/picture.h"
#include "ratecontrol/random.h"
#include "tests/support/full_search.h"

namespace {

const char* const kPictures[] = {"camera_512_g8.bmp", "camera_360_g8.bmp", "moon_512_g8.bmp",
                                 "astronaut_512_g8.bmp", "coffee_400_g8.bmp", "coins_288_g8.bmp",
                                 "coins_296_g8.bmp", "text_160_g8.bmp", "page_176_g8.bmp"};
const int kTargets[] = {10, 25, 50, 100};

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwell;
    const int samplePercent = argc > 1 ? std::atoi(argv[1]) : 15;
    SetSeedClock([] { return int64_t{1}; });
    const std::string out = (std::filesystem::temp_directory_path() / "tarnwell-accuracy.jpg").string();
    std::printf("Encoding by size, sample %d%%, seed 1\n", samplePercent);
    std::printf("%-22s %6s %8s %8s %8s %8s %7s\n", "picture", "KBytes", "quality", "bytes", "rel.err", "oracle",
                "q-diff");
    std::vector<double> errors;
    int cases = 0, over = 0, atOracle = 0;
    for (const char* name : kPictures) {
        cli::ConsoleDisplay display;
        Picture picture(bench::CorpusPath(name).c_str(), samplePercent, display);
        if (!picture.HasPixels()) {
            std::printf("%-22s cannot be read\n", name);
            continue;
        }
        picture.WaitForWorker();
        const std::vector<int32_t> sizes = test::SizesAtEveryQuality(picture.infoHeader, picture.pixels.get());
        for (int kbytes : kTargets) {
            const int64_t target = int64_t{kbytes} * 1024;
            if (target > sizes[100]) continue;
            int quality = -1, size = kbytes;
            picture.EncodePicture(quality, size, out.c_str());
            const int oracle = test::HighestFittingQuality(sizes, target);
            const double error = (static_cast<double>(size) - static_cast<double>(target)) / static_cast<double>(target);
            errors.push_back(std::fabs(error));
            ++cases;
            over += size > target ? 1 : 0;
            atOracle += quality == oracle ? 1 : 0;
            std::printf("%-22s %6d %8d %8d %+7.2f%% %8d %+7d\n", name, kbytes, quality, size, 100 * error, oracle,
                        quality - oracle);
        }
    }
    std::remove(out.c_str());
    if (errors.empty()) return 1;
    std::sort(errors.begin(), errors.end());
    const size_t n = errors.size();
    const double median = n % 2 ? errors[n / 2] : (errors[n / 2 - 1] + errors[n / 2]) / 2;
    std::printf("\ncases %d; |relative error| median %.2f%%, worst %.2f%%; over the target %d of %d; "
                "quality equals the oracle %d of %d\n",
                cases, 100 * median, 100 * errors.back(), over, cases, atOracle, cases);
    return 0;
}
