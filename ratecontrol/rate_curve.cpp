// The rate curve: bits per pixel of the sampled rectangles at qualities
// 10, 20, ..., 100, measured on a worker thread of the picture's own.
#include "ratecontrol/rate_curve.h"

#include <atomic>
#include <new>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"

namespace tarnwell {

void Picture::RunCurveWorker(const std::atomic<bool>& stop) {
    ComputeRateCurve(&stop);
    ReleaseThreadCoder();  // the thread ends here
}

namespace {

// One point of the curve: the rectangles' mean bytes over the 256 pixels of
// a rectangle, in bits.
double CurveBitsPerPixel(double meanBytes) { return meanBytes * (1.0 / 256.0) * 8.0; }

}  // namespace

std::vector<double> CurveQualities() {
    std::vector<double> quality;
    for (int i = 1; i <= kCurveLength; ++i) quality.push_back(static_cast<double>(10 * i));
    return quality;
}

namespace {

// The sample's rectangles transformed once, for counting at every quality;
// false when the coder's tables or the memory cannot be had.
bool TransformSample(const Picture& picture, TransformedRectangles* transformed) {
    std::vector<const uint8_t*> blocks;
    blocks.reserve(picture.samples.size());
    for (const RectSample& sample : picture.samples) blocks.push_back(sample.block.get());
    if (picture.sampleHeader.biWidth != 16 || picture.sampleHeader.biHeight != 16) return false;
    return CodingTables(0) != nullptr &&
           TransformRectangles(picture.sampleHeader.biBitCount, blocks.data(), static_cast<int32_t>(blocks.size()),
                               transformed);
}

// The mean of the rectangles' bytes at `quality`, summed in sample order.
double MeanBytes(const Picture& picture, const TransformedRectangles& transformed, int quality) {
    std::vector<int32_t> bytes(picture.samples.size());
    AllRectangleEntropyBytes(transformed, *CodingTables(quality), bytes.data());
    double sum = 0.0;
    for (int32_t b : bytes) sum = sum + static_cast<double>(b);
    return sum / static_cast<double>(picture.sampleCount);
}

}  // namespace

std::vector<double> MeasureCurveNow(const Picture& picture, const std::atomic<bool>* stop) {
    std::vector<double> bitsPerPixel;
    TransformedRectangles transformed;
    const bool once = TransformSample(picture, &transformed);
    for (const double q : CurveQualities()) {
        if (stop != nullptr && stop->load()) return {};
        const int quality = static_cast<int>(q);
        bitsPerPixel.push_back(
            CurveBitsPerPixel(once ? MeanBytes(picture, transformed, quality) : picture.MeanBlockBytes(quality)));
    }
    return bitsPerPixel;
}

void Picture::ComputeRateCurve(const std::atomic<bool>* stop) {
    std::unique_ptr<double[]> bitsPerPixel(new (std::nothrow) double[static_cast<size_t>(curveLength)]);
    std::unique_ptr<double[]> quality(new (std::nothrow) double[static_cast<size_t>(curveLength)]);
    // Without memory for the arrays the picture keeps no curve; encoding by
    // size then reports that it cannot choose a quality.
    curveBitsPerPixel.reset();
    curveQuality.reset();
    if (!bitsPerPixel || !quality) return;
    // Each rectangle is transformed once and then quantised and counted at
    // every quality: the counts are the coder's own.
    TransformedRectangles transformed;
    const bool once = TransformSample(*this, &transformed);
    for (int i = 1; i <= curveLength; ++i) {
        // A stopped measurement keeps nothing: half a curve would fit a wrong spline.
        if (stop != nullptr && stop->load()) return;
        quality[static_cast<size_t>(i - 1)] = static_cast<double>(10 * i);
        const int q = static_cast<int>(quality[static_cast<size_t>(i - 1)]);
        bitsPerPixel[static_cast<size_t>(i - 1)] =
            CurveBitsPerPixel(once ? MeanBytes(*this, transformed, q) : MeanBlockBytes(q));
    }
    curveBitsPerPixel = std::move(bitsPerPixel);
    curveQuality = std::move(quality);
}

namespace {

// Each rectangle's bytes of entropy-coded data at `quality`, as EncodeBitmap
// counts them in memory. All rectangles are coded in one run when the coder
// allows; otherwise one call each.
std::vector<int32_t> RectangleBytes(const std::vector<RectSample>& samples, const BITMAPINFOHEADER& header,
                                    int quality) {
    std::vector<const uint8_t*> blocks;
    blocks.reserve(samples.size());
    for (const RectSample& sample : samples) blocks.push_back(sample.block.get());
    std::vector<int32_t> bytes(samples.size());
    const int32_t count = static_cast<int32_t>(samples.size());
    if (!MeasureRectangles(header, blocks.data(), count, quality, bytes.data())) {
        for (size_t i = 0; i < blocks.size(); ++i) bytes[i] = EncodeBitmap(header, blocks[i], quality);
    }
    return bytes;
}

}  // namespace

double Picture::MeanBlockBytes(int quality) const {
    const std::vector<int32_t> bytes = RectangleBytes(samples, sampleHeader, quality);
    double sum = 0.0;
    for (int32_t b : bytes) sum = sum + static_cast<double>(b);
    return sum / static_cast<double>(sampleCount);
}

}  // namespace tarnwell
