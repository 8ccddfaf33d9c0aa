// Rate-curve workers running beside the user-interface thread. Built and run
// under ThreadSanitizer as well: no test here may report a race.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "workspace/encode_to_file.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

const char* const kGreyPictures[] = {"camera_512_g8.bmp", "moon_512_g8.bmp", "astronaut_512_g8.bmp",
                                     "coffee_400_g8.bmp", "coins_288_g8.bmp"};

// The curve of the picture's present samples, one EncodeBitmap call each.
std::vector<double> ExpectedCurve(const Picture& picture) {
    std::vector<double> curve;
    for (int q = 10; q <= 100; q += 10) {
        double sum = 0.0;
        for (const RectSample& sample : picture.samples) {
            sum += static_cast<double>(EncodeBitmap(picture.sampleHeader, sample.block.get(), q));
        }
        curve.push_back(sum / static_cast<double>(picture.sampleCount) / 32.0);
    }
    return curve;
}

std::vector<double> Curve(const Picture& picture) {
    if (!picture.curveBitsPerPixel) return {};
    return std::vector<double>(picture.curveBitsPerPixel.get(), picture.curveBitsPerPixel.get() + picture.curveLength);
}

TEST(Workers, SeveralPicturesMeasureTheirOwnRectanglesAtOnce) {
    FakeDisplay display;
    TempDir dir;
    std::vector<std::unique_ptr<Picture>> pictures;
    for (const char* name : kGreyPictures) {
        const std::string path = CorpusFile(name);
        pictures.push_back(std::make_unique<Picture>(path.c_str(), 100, display));
        ASSERT_TRUE(pictures.back()->IsMeasuring()) << name;
    }
    // Meanwhile this thread writes a file, as the Encode command does.
    const Picture& first = *pictures.front();
    const std::string out = dir.File("out.jpg");
    EXPECT_GT(WriteJpegFile(out.c_str(), first.infoHeader, first.pixels.get(), 75), 0);
    for (auto& picture : pictures) {
        picture->WaitForWorker();
        EXPECT_EQ(Curve(*picture), ExpectedCurve(*picture)) << picture->path;
    }
}

TEST(Workers, ResampleStopsTheRunningWorkerAndMeasuresAgain) {
    FakeDisplay display;
    const std::string path = CorpusFile("astronaut_512_g8.bmp");
    Picture picture(path.c_str(), 100, display);
    for (int percent : {50, 7, 100, 1}) {
        picture.Resample(percent);  // the worker of the previous sample may still run
        ASSERT_EQ(picture.sampleCount, RectangleCount(percent, 32));
        ASSERT_TRUE(picture.IsMeasuring());
        // The overlay reads positions while the worker measures.
        int32_t columns = 0;
        for (const RectSample& sample : picture.samples) columns += sample.column;
        EXPECT_GE(columns, 0);
    }
    picture.WaitForWorker();
    EXPECT_EQ(Curve(picture), ExpectedCurve(picture));
}

TEST(Workers, SwappingChannelsWhileTheWorkerMeasuresLeavesTheSampleAlone) {
    // The worker reads only the blocks; the pixels and the device bitmap are the
    // user-interface thread's to change meanwhile.
    FakeDisplay display;
    const std::string path = CorpusFile("moon_512_g8.bmp");
    Picture picture(path.c_str(), 100, display);
    ASSERT_TRUE(picture.IsMeasuring());
    picture.SwapRedBlue();
    picture.SwapRedBlue();
    picture.WaitForWorker();
    EXPECT_EQ(Curve(picture), ExpectedCurve(picture));
}

// Closing a picture while its worker measures stops the worker between two
// qualities and returns after it has ended (CurveWorker's own tests show the
// order); a worker left behind would read freed samples, which the address and
// thread sanitizers this program runs under report.
TEST(Workers, DestroyingAPictureWhileItMeasuresStopsItsWorker) {
    FakeDisplay display;
    for (const char* name : kGreyPictures) {
        const std::string path = CorpusFile(name);
        auto picture = std::make_unique<Picture>(path.c_str(), 100, display);
        ASSERT_TRUE(picture->IsMeasuring()) << name;
        picture.reset();  // the worker is most likely still measuring
    }
}

TEST(Workers, PicturesOnSeveralThreadsCodeTheSameCounts) {
    // Each thread has its own coder: the counts do not depend on who codes.
    FakeDisplay display;
    const std::string path = CorpusFile("coins_288_g8.bmp");
    Picture picture(path.c_str(), 100, display);
    picture.WaitForWorker();
    const std::vector<double> expected = Curve(picture);
    std::vector<std::vector<double>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&picture, &seen, t] {
            for (int q = 10; q <= 100; q += 10) seen[t].push_back(picture.MeanBlockBytes(q) / 32.0);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<double>& curve : seen) EXPECT_EQ(curve, expected);
}

}  // namespace
}  // namespace tarnwell::test
