// Accuracy of the Encode dialog's predicted size: for every corpus picture,
// grey and colour, the prediction the dialog shows (an 8-bit picture's from
// its rate curve, a colour picture's measured from its sample as the dialog
// opens) against the file then written, at qualities 10 to 95 and, for the
// exact fit, at the quality the prediction names for targets of 10, 25 and 50
// KBytes. Prints each case and the median and 90th-percentile relative
// error, grey and colour apart, and how long the colour measurement took.
// Several sampling seeds, so the spread of the random sample shows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "picture/picture.h"
#include "ratecontrol/encode_plan.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/random.h"
#include "workspace/encode_prediction.h"

namespace {

const char* const kPictures[] = {"camera_512_g8.bmp", "camera_360_g8.bmp",    "moon_512_g8.bmp",
                                 "astronaut_512_g8.bmp", "coffee_400_g8.bmp", "coins_288_g8.bmp",
                                 "coins_296_g8.bmp",  "text_160_g8.bmp",      "page_176_g8.bmp",
                                 "astronaut_200_c24.bmp", "astronaut_512_c24.bmp", "coffee_400_c24.bmp"};
const int kQualities[] = {10, 25, 50, 65, 75, 85, 95};
const int kTargets[] = {10, 25, 50};
const int64_t kSeeds[] = {1, 2, 3, 4, 5};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(std::lround(fraction * static_cast<double>(values.size() - 1)));
    return values[at];
}

struct Errors {
    std::vector<double> byQuality, exactFit;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwell;
    const int samplePercent = argc > 1 ? std::atoi(argv[1]) : 15;
    bench::NullDisplay display;
    Errors grey, colour;
    double longestMeasurement = 0.0;
    std::printf("Predicted file size against the file written, sample %d%%\n", samplePercent);
    std::printf("%-22s %4s %7s %10s %10s %8s\n", "picture", "seed", "quality", "predicted", "written", "rel.err");
    for (const char* name : kPictures) {
        for (int64_t seed : kSeeds) {
            SetSeedClock([seed] { return seed; });
            Picture picture(bench::CorpusPath(name).c_str(), samplePercent, display);
            if (!picture.HasPixels()) {
                std::printf("%-22s cannot be read\n", name);
                break;
            }
            picture.WaitForWorker();
            const bool isGrey = picture.infoHeader.biBitCount == 8;
            const auto start = std::chrono::steady_clock::now();
            const std::vector<double> predicted = isGrey ? CurvePredictedFileBytes(picture) : MeasuredPredictedFileBytes(picture);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!isGrey) longestMeasurement = std::max(longestMeasurement, took);
            if (predicted.size() != 101) {
                std::printf("%-22s %4lld no prediction\n", name, static_cast<long long>(seed));
                continue;
            }
            Errors& errors = isGrey ? grey : colour;
            std::vector<uint8_t> file;
            auto measure = [&](int quality, std::vector<double>& into) {
                const int32_t written = EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), quality, &file);
                const double p = predicted[static_cast<size_t>(quality)];
                const double error = std::fabs(p - written) / written;
                into.push_back(error);
                if (seed == kSeeds[0]) {
                    std::printf("%-22s %4lld %7d %10.0f %10d %7.1f%%\n", name, static_cast<long long>(seed), quality, p,
                                written, 100.0 * error);
                }
            };
            for (int quality : kQualities) measure(quality, errors.byQuality);
            for (int kbytes : kTargets) {
                const std::optional<int> quality = HighestPredictedWithin(predicted, int64_t{kbytes} * 1024);
                if (quality) measure(*quality, errors.exactFit);
            }
        }
    }
    std::printf("\n%-8s %-26s %6s %8s %8s\n", "pictures", "predictions", "cases", "median", "90th pct");
    const struct {
        const char* kind;
        const char* what;
        const std::vector<double>& errors;
    } rows[] = {{"grey", "by quality", grey.byQuality},     {"grey", "exact fit, named quality", grey.exactFit},
                {"colour", "by quality", colour.byQuality}, {"colour", "exact fit, named quality", colour.exactFit}};
    for (const auto& row : rows) {
        std::printf("%-8s %-26s %6zu %7.1f%% %7.1f%%\n", row.kind, row.what, row.errors.size(),
                    100.0 * Percentile(row.errors, 0.5), 100.0 * Percentile(row.errors, 0.9));
    }
    std::printf("\nlongest colour measurement on the corpus (as the dialog opens): %.3f s\n", longestMeasurement);
#ifndef _WIN32
    // The dialog's colour measurement at 4096 x 4096, from a picture scaled up
    // from the corpus (native only: ImageMagick makes it).
    bench::BenchFolder folder("tarnwell-prediction");
    const std::string big = bench::MakeBitmap(folder, "astronaut_512_c24.bmp", 4096, 24);
    if (!big.empty()) {
        SetSeedClock([] { return int64_t{1}; });
        Picture picture(big.c_str(), samplePercent, display);
        const double seconds = bench::BestOf(3, [&] { MeasuredPredictedFileBytes(picture); });
        std::printf("colour measurement at 4096 x 4096 (%d rectangles): %.3f s, best of 3\n", picture.sampleCount,
                    seconds);
    }
#endif
    return 0;
}
