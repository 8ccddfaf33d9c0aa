// libFuzzer target: the spline, the quality a rate curve gives for a size,
// the file-size prediction and the size search, on curves made from the
// input bytes: any doubles (NaN, infinities, flat runs, falling values) or,
// by the first byte's choice, curves of a chosen shape. The search runs on
// a coder of sizes from the input (not always growing with quality) and on
// a small picture coded for real.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ratecontrol/encode_plan.h"
#include "ratecontrol/size_search.h"
#include "ratecontrol/spline.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

// Takes bytes from the input in order; zeros once it is used up.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    double Double() {
        uint8_t raw[8] = {};
        for (uint8_t& b : raw) b = Byte();
        double d = 0;
        std::memcpy(&d, raw, sizeof d);
        return d;
    }
    uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | static_cast<uint32_t>(Byte()) << 24; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A curve of `n` points: quality and bits per pixel.
void MakeCurve(Bytes& in, int shape, int n, double* quality, double* bitsPerPixel) {
    for (int i = 0; i < n; ++i) {
        switch (shape) {
            case 0:  // anything at all
                quality[i] = in.Double();
                bitsPerPixel[i] = in.Double();
                break;
            case 1:  // flat: one rate for every quality
                quality[i] = 10.0 * i;
                bitsPerPixel[i] = i == 0 ? in.Byte() / 16.0 : bitsPerPixel[0];
                break;
            case 2:  // falling rate
                quality[i] = 10.0 * i;
                bitsPerPixel[i] = (n - i) * (1 + in.Byte()) / 64.0;
                break;
            default:  // rising in steps from the input, with a NaN where a byte says so
                quality[i] = 10.0 * i + in.Byte() % 10;
                bitsPerPixel[i] = (i == 0 ? 0.0 : bitsPerPixel[i - 1]) + in.Byte() / 32.0;
                if (in.Byte() == 0xFF) bitsPerPixel[i] = std::nan("");
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    Bytes in(data, size);
    const int shape = in.Byte() % 4;
    const int n = in.Byte() % 13;  // 0 to 12 points: too few, the usual 10, more
    std::vector<double> quality(13), bitsPerPixel(13), beta(13), gamma(13), delta(13);
    MakeCurve(in, shape, n, quality.data(), bitsPerPixel.data());

    // The spline through the points, wherever it is asked.
    ResetSplineLastInterval();
    const int fitted = SplineFit(n, bitsPerPixel.data(), quality.data(), beta.data(), gamma.data(), delta.data());
    Require(fitted == 0 || fitted == -1 || fitted == -2);
    Require((fitted == -1) == (n <= 1));
    for (int k = 0; k < 4 && fitted == 0; ++k) {
        int interval = 0;
        double value = 0;
        const double u = in.Double();
        const int where = SplineEval(n, bitsPerPixel.data(), quality.data(), beta.data(), gamma.data(), delta.data(),
                                     u, interval, value);
        Require(where >= 0 && where <= 2);
        Require(interval >= 0 && interval < n);
    }

    // The quality for a size: always one of 0..100, or -1 without a spline.
    const int kbytes = static_cast<int>(in.Word() % 2000000) + 1;
    const int64_t pixelCount = int64_t{8} << (in.Byte() % 24);
    const int q = QualityFromCurve(n, bitsPerPixel.data(), quality.data(), TargetBitsPerPixel(kbytes, pixelCount));
    Require(q == -1 || (q >= 0 && q <= 100));

    // The prediction: 101 values or none.
    const uint16_t bitCount = in.Byte() % 2 == 0 ? 8 : 24;
    const std::vector<double> predicted = PredictedFileBytes(n, quality.data(), bitsPerPixel.data(), pixelCount, bitCount);
    Require(predicted.empty() || predicted.size() == 101);

    // The search on a coder of sizes from the input: its answer fits, and
    // any quality it measured above it did not.
    int32_t sizes[101];
    for (int32_t& s : sizes) s = static_cast<int32_t>(in.Word() % 100000);
    if (in.Byte() % 2 == 0) std::sort(sizes, sizes + 101);  // the usual: larger files at higher qualities
    const int failAt = in.Byte() == 0xFE ? in.Byte() % 101 : -1;  // a coder that fails at one quality
    const int64_t maxBytes = in.Word() % 120000;
    std::vector<int> asked;
    const SizeSearchResult search = SearchQualities(maxBytes, in.Byte() % 2 == 0 ? predicted : std::vector<double>{},
                                                 [&](int at) {
                                                     Require(at >= 0 && at <= 100);
                                                     asked.push_back(at);
                                                     return at == failAt ? -1 : sizes[at];
                                                 });
    Require(search.probes == static_cast<int>(asked.size()));
    Require(search.probes <= 2 * 101);
    Require(search.codings == 0 && search.countPasses == 0);
    if (search.status == EncodeStatus::kOk) {
        Require(sizes[search.quality] <= maxBytes);
        for (int at : asked) Require(at <= search.quality || sizes[at] > maxBytes);
    } else {
        // A failure, wherever it happens, is the answer: the failing quality.
        Require(search.status == EncodeStatus::kNoneFits || (search.status == EncodeStatus::kFailed && failAt >= 0));
        if (search.status == EncodeStatus::kFailed) Require(search.quality == failAt && asked.back() == failAt);
    }

    // A small picture coded for real: the file kept is the one found.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = header.biHeight = 16;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    std::vector<uint8_t> pixels(16 * 16 * (bitCount / 8));
    for (uint8_t& p : pixels) p = in.Byte();
    const SizeSearchResult found = HighestQualityWithinSize(header, pixels.data(), 300 + in.Word() % 3000, predicted);
    Require(found.quality >= 0 && found.quality <= 100);
    Require((found.status == EncodeStatus::kOk) == !found.file.empty());
    return 0;
}
