// The rate curve: bits per pixel of the sampled rectangles at qualities
// 10, 20, ..., 100, measured on a worker thread of the picture's own.
#include "ratecontrol/rate_curve.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/block_convert.h"
#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"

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

// The sample's rectangles' bytes at each of CurveQualities(): bytes[q * n + i]
// for rectangle i of n at the q-th quality, the counts the coder's memory
// measurement gives. Each rectangle is transformed and counted at every
// quality while its coefficients are at hand, so the sample's transform is
// never held whole (it took as many bytes as the blocks, beside them). False
// when the coder's tables or the memory cannot be had, the rectangles are not
// 16x16 grey or 24-bit colour, or `stop` is set before the end.
bool CountSample(const Picture& picture, const std::atomic<bool>* stop, std::vector<int32_t>* bytes) {
    const BITMAPINFOHEADER& header = picture.sampleHeader;
    if (header.biWidth != 16 || header.biHeight != 16 || (header.biBitCount != 8 && header.biBitCount != 24)) return false;
    std::vector<const QualityTables*> tables;
    for (const double q : CurveQualities()) tables.push_back(CodingTables(static_cast<int>(q)));
    if (std::find(tables.begin(), tables.end(), nullptr) != tables.end()) return false;
    const bool grey = header.biBitCount == 8;
    const size_t n = picture.samples.size();
    try {
        bytes->assign(tables.size() * n, 0);
        SplitAcrossThreads(n, 256, [&](size_t, size_t begin, size_t end) {
            int16_t dct[RectangleCoefficients(false)];
            Plane planes[3];
            for (size_t i = begin; i < end; ++i) {
                if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
                TransformRectangle(grey, picture.samples[i].block.get(), planes, dct);
                for (size_t q = 0; q < tables.size(); ++q) (*bytes)[q * n + i] = TransformedRectangleBytes(grey, dct, *tables[q]);
            }
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return stop == nullptr || !stop->load();
}

// The mean of the rectangles' bytes at the q-th quality of CountSample, summed in sample order.
double MeanBytes(const Picture& picture, const std::vector<int32_t>& bytes, size_t q) {
    const size_t n = picture.samples.size();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum = sum + static_cast<double>(bytes[q * n + i]);
    return sum / static_cast<double>(picture.sampleCount);
}

}  // namespace

std::vector<double> MeasureCurveNow(const Picture& picture, const std::atomic<bool>* stop) {
    std::vector<double> bitsPerPixel;
    std::vector<int32_t> bytes;
    const bool counted = CountSample(picture, stop, &bytes);
    const std::vector<double> qualities = CurveQualities();
    for (size_t q = 0; q < qualities.size(); ++q) {
        // A stopped measurement keeps nothing: half a curve would fit a wrong spline.
        if (stop != nullptr && stop->load()) return {};
        bitsPerPixel.push_back(CurveBitsPerPixel(counted ? MeanBytes(picture, bytes, q)
                                                         : picture.MeanBlockBytes(static_cast<int>(qualities[q]))));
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
    // The counts are the coder's own (CountSample).
    const std::vector<double> measured = MeasureCurveNow(*this, stop);
    const std::vector<double> qualities = CurveQualities();
    if (measured.size() != static_cast<size_t>(curveLength) || qualities.size() != measured.size()) return;
    std::copy(measured.begin(), measured.end(), bitsPerPixel.get());
    std::copy(qualities.begin(), qualities.end(), quality.get());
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
