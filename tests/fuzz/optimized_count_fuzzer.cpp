// libFuzzer target: the exact count of optimized-table files against the
// coder. The input's first bytes choose the sides (1 to 64 each), grey or
// colour and the quality; the rest are the pixels. The counted size of the
// optimized baseline file must be the size libjpeg codes, the one-pass bound
// must be at most that, and the file coded with the count's tables must be
// the coder's own optimized file byte for byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/bitmap_headers.h"
#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_coding.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/size_search.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    if (size < 4) return 0;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 1 + data[0] % 64;
    header.biHeight = 1 + data[1] % 64;
    header.biPlanes = 1;
    header.biBitCount = (data[2] & 1) != 0 ? 24 : 8;
    const int quality = data[3] % 101;
    const size_t bytesPerPixel = header.biBitCount / 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(header.biWidth) * static_cast<size_t>(header.biHeight) * bytesPerPixel);
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = 4 + k < size ? data[4 + k] : static_cast<uint8_t>(k * 131);
    JpegCoding coding;
    coding.optimize = true;
    Require(CountableCoding(coding, header.biBitCount));
    std::vector<uint8_t> file;
    const int32_t coded = EncodeBitmapToBuffer(header, pixels.data(), quality, &file, coding);
    Require(coded > 0);
    const int32_t overhead = FileOverheadBytes(header.biBitCount);
    int64_t exact = 0, bound = 0;
    MadeHuffmanTables tables;
    Require(CountFileBytes(header, pixels.data(), coding, &quality, 1, overhead, &exact));
    Require(exact == coded);
    Require(CountFileBytesAtLeast(header, pixels.data(), coding, &quality, 1, overhead, &bound, &tables));
    Require(bound <= exact);
    std::vector<uint8_t> withTables;
    Require(EncodeBitmapWithTables(header, pixels.data(), quality, tables, &withTables) == coded);
    Require(withTables == file);
    return 0;
}
