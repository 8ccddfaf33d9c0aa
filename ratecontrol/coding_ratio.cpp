#include "ratecontrol/coding_ratio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/size_search.h"

namespace tarnwell {

namespace {

// Qualities at which the two codings' sizes are compared: the ratio moves
// with quality (optimized tables save most at the lowest ones).
constexpr int kMeasured[] = {0, 20, 50, 75, 90, 100};
// Enough rectangles to tell the ratio; a larger sample would only cost time.
constexpr size_t kMostRectangles = 1024;

// The sample's rectangles side by side in rows of `across`, as one bottom-up
// bitmap of `*header`'s sides. Every rectangle is taken up to
// kMostRectangles, past that every k-th.
std::vector<uint8_t> Mosaic(const Picture& picture, BITMAPINFOHEADER* header) {
    const size_t count = picture.samples.size();
    const size_t step = (count + kMostRectangles - 1) / kMostRectangles;
    const size_t taken = (count + step - 1) / step;
    const size_t across = std::max<size_t>(1, static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(taken)))));
    const size_t down = (taken + across - 1) / across;
    const size_t bytesPerPixel = static_cast<size_t>(picture.bytesPerPixel);
    const size_t blockRow = 16 * bytesPerPixel, rowBytes = across * blockRow;
    std::vector<uint8_t> pixels(rowBytes * 16 * down, 128);
    for (size_t i = 0; i < taken; ++i) {
        const uint8_t* block = picture.samples[i * step].block.get();
        uint8_t* corner = pixels.data() + (i / across) * 16 * rowBytes + (i % across) * blockRow;
        for (size_t k = 0; k < 16; ++k) std::memcpy(corner + k * rowBytes, block + k * blockRow, blockRow);
    }
    *header = picture.infoHeader;
    header->biWidth = static_cast<int32_t>(across * 16);
    header->biHeight = static_cast<int32_t>(down * 16);
    header->biSizeImage = 0;
    return pixels;
}

// The bytes of a JPEG file that are not entropy-coded data: its markers and
// segments (tables, frame, scan headers), found by walking them; the rest is
// the scans' data, up to the next marker that is not a restart.
int64_t SegmentBytesOf(const std::vector<uint8_t>& file, size_t size) {
    int64_t segments = 2;  // SOI
    size_t at = 2;
    while (at + 2 <= size) {
        if (file[at] != 0xFF) return -1;
        const uint8_t marker = file[at + 1];
        if (marker == 0xD9) return segments + 2;  // EOI
        if (at + 4 > size) return -1;
        const size_t length = size_t{file[at + 2]} << 8 | file[at + 3];
        segments += 2 + static_cast<int64_t>(length);
        at += 2 + length;
        if (marker != 0xDA) continue;
        // The scan's data: a marker ends it unless it is stuffing (0x00) or a restart (0xD0 to 0xD7).
        while (at + 1 < size && !(file[at] == 0xFF && file[at + 1] != 0x00 && (file[at + 1] < 0xD0 || file[at + 1] > 0xD7))) {
            ++at;
        }
    }
    return -1;
}

}  // namespace

std::vector<double> ForCoding(const Picture& picture, const std::vector<double>& predicted, const JpegCoding& coding) {
    if (coding.IsDefault() || predicted.empty()) return predicted;
    if (picture.samples.empty() || (picture.bytesPerPixel != 1 && picture.bytesPerPixel != 3)) return {};
    BITMAPINFOHEADER header{};
    const std::vector<uint8_t> mosaic = Mosaic(picture, &header);
    const double overhead = FileOverheadBytes(picture.infoHeader.biBitCount);
    constexpr int kCount = sizeof kMeasured / sizeof kMeasured[0];
    // At each quality measured: the ratio of the two codings' entropy-coded
    // data, and the coding's own segments (its tables made for the sample,
    // close to those it makes for the picture).
    double ratio[kCount], segments[kCount];
    std::vector<uint8_t> file;
    for (int i = 0; i < kCount; ++i) {
        const int32_t plain = EncodeBitmapToBuffer(header, mosaic.data(), kMeasured[i], &file);
        const int64_t plainSegments = plain > 0 ? SegmentBytesOf(file, static_cast<size_t>(plain)) : -1;
        const int32_t coded = EncodeBitmapToBuffer(header, mosaic.data(), kMeasured[i], &file, coding);
        const int64_t codedSegments = coded > 0 ? SegmentBytesOf(file, static_cast<size_t>(coded)) : -1;
        if (plainSegments < 0 || codedSegments < 0 || plain <= plainSegments) return {};
        ratio[i] = static_cast<double>(coded - codedSegments) / static_cast<double>(plain - plainSegments);
        segments[i] = static_cast<double>(codedSegments);
    }
    std::vector<double> sizes(predicted.size());
    for (size_t q = 0; q < predicted.size(); ++q) {
        int i = 0;
        while (i + 2 < kCount && static_cast<int>(q) > kMeasured[i + 1]) ++i;
        const double w = std::clamp((static_cast<double>(q) - kMeasured[i]) / (kMeasured[i + 1] - kMeasured[i]), 0.0, 1.0);
        const double r = ratio[i] * (1 - w) + ratio[i + 1] * w;
        const double own = segments[i] * (1 - w) + segments[i + 1] * w;
        sizes[q] = own + std::max(0.0, predicted[q] - overhead) * r;
    }
    return sizes;
}

}  // namespace tarnwell
