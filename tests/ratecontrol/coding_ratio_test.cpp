// The predictions of another coding than the default: the ratio the sample
// gives at each quality is the ratio of the whole picture's two files, near
// enough that a prediction of the default coding stays about as good for the
// other. (Full chroma is told more roughly: a sample of scattered rectangles
// holds more chroma detail than the picture they come from.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/coding_ratio.h"
#include "ratecontrol/encode_plan.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/corpus_file.h"
#include "tests/support/fake_display.h"
#include "tests/support/seed_clock.h"

namespace tarnwell::test {
namespace {

TEST(CodingRatio, FollowsWhatTheCodingDoesToTheWholeFile) {
    // The same rectangles every run: what the sample tells depends on which it holds.
    const ScopedSeedClock seed(7);
    JpegCoding optimized, progressive, full;
    optimized.optimize = true;
    progressive.progressive = true;
    full.sampling = ChromaSampling::k1x1;
    for (const char* name : {"camera_512_g8.bmp", "moon_512_g8.bmp", "coffee_400_c24.bmp"}) {
        FakeDisplay display;
        Picture picture(CorpusFile(name).c_str(), 15, display);
        picture.WaitForWorker();
        const PredictedSizes predicted = PredictFileSizes(picture);
        ASSERT_EQ(predicted.size(), 101u) << name;
        const struct {
            JpegCoding coding;
            double within;
        } codings[] = {{optimized, 0.05}, {progressive, 0.05}, {full, 0.25}};
        for (const auto& [coding, within] : codings) {
            const std::vector<double> scaled = ForCoding(picture, predicted, coding);
            ASSERT_EQ(scaled.size(), predicted.size());
            for (const int quality : {40, 75, 95}) {
                SCOPED_TRACE(std::string(name) + " at quality " + std::to_string(quality));
                std::vector<uint8_t> file;
                const double plain = EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), quality, &file);
                const double coded = EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), quality, &file, coding);
                const double predictedRatio = scaled[static_cast<size_t>(quality)] / predicted[static_cast<size_t>(quality)];
                EXPECT_NEAR(predictedRatio, coded / plain, within) << CodingName(coding) << " " << SamplingName(coding.sampling);
            }
        }
        EXPECT_EQ(ForCoding(picture, predicted, JpegCoding{}), predicted);
    }
}

}  // namespace
}  // namespace tarnwell::test
