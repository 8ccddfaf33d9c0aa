// One opened bitmap and everything derived from it: pixels and headers, the
// device bitmap and palette for display, the sampled 16x16 rectangles, and the
// rate curve that a worker thread measures from those rectangles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/bitmap_headers.h"
#include "picture/bitmap_layout.h"
#include "picture/decoded_image.h"
#include "picture/display.h"
#include "files/file_bytes.h"
#include "picture/curve_worker.h"

namespace tarnwell {

// A sampled rectangle's pixels: SampleBlockBytes(bytesPerPixel) inside the
// picture's one buffer of sample blocks, which is allocated once per sampling rather than
// once per rectangle (thousands of small allocations per picture made every
// thread's heap grow page by page).
struct SampleBlock {
    uint8_t* data = nullptr;
    uint8_t* get() const { return data; }
    uint8_t& operator[](size_t k) const { return data[k]; }
};

// One sampled 16x16 rectangle. `row` counts stored (bottom-up) rows.
struct RectSample {
    int32_t column = 0;
    int32_t row = 0;
    SampleBlock block;  // in the picture's sampleBlocks
};

// The bytes of one sampled 16x16 block at `bytesPerPixel`: a grey picture's
// blocks take a third of a colour one's. kSampleBlockBytes is the largest.
constexpr size_t SampleBlockBytes(int32_t bytesPerPixel) { return 16 * 16 * static_cast<size_t>(bytesPerPixel); }
constexpr int kSampleBlockBytes = 16 * 16 * 3;
constexpr int kCurveLength = 10;

class Picture {
public:
    // Loads the file at `path` (which the open-time check accepted), samples
    // its rectangles and, for an 8-bit picture, starts the rate-curve worker.
    Picture(const char* path, int samplePercent, Display& display);
    // The same from a stream already open (standard input read into memory);
    // `name` stands for the path.
    Picture(FilePtr source, const char* name, int samplePercent, Display& display);
    // Loads the file only: no rectangles are sampled and no worker is started,
    // for callers that code by quality or read the headers (the tool's `-q`
    // and `info`).
    Picture(const char* path, Display& display);
    Picture(FilePtr source, const char* name, Display& display);
    // A picture the tool decoded (any format, width and height): 8-bit grey
    // or 24-bit colour, held without a device bitmap. With `samplePercent`
    // from 1 to 100 it is sampled and, when grey, its worker started; with 0
    // it is only held, as for coding by quality.
    Picture(DecodedImage image, const char* name, int samplePercent, Display& display);
    ~Picture();  // waits for the worker, then releases everything it holds
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Bitmap file reader (bitmap_file.cpp).
    BitmapHandle LoadBitmapFile();
    void SwapRedBlue();

    // Rectangle sampler (ratecontrol/sampler.cpp).
    void SampleRectangles(int samplePercent);
    // Re-samples when the rectangle count for `samplePercent` differs from the
    // present one, restarting the worker for an 8-bit picture.
    void Resample(int samplePercent);

    // Rate curve (ratecontrol/rate_curve.cpp); run on the worker thread. With
    // `stop` given and set between two qualities, it ends without a curve.
    void ComputeRateCurve(const std::atomic<bool>* stop = nullptr);
    double MeanBlockBytes(int quality) const;
    // The worker's job (ratecontrol/rate_curve.cpp): the curve measured
    // unless stopped, then the thread's coder released.
    void RunCurveWorker(const std::atomic<bool>& stop);

    // The window's encode request, planned and coded by ratecontrol/encode_plan
    // and written by workspace/encode_to_file.cpp: by quality when 0 <=
    // quality <= 100, by size in KBytes otherwise. On return `quality` holds
    // the factor used and `size` the bytes written (-1 on failure; when the
    // file could not be written, `failure`, if given, says why).
    void EncodePicture(int& quality, int& size, const char* outputPath, std::string* failure = nullptr);

    // Blocks, without a time limit, until the rate-curve worker, if one was
    // started, has ended, and releases the thread. Only the thread that owns
    // the picture calls it.
    void WaitForWorker();
    // True from a worker's start until it has been waited for (it may have
    // finished measuring already).
    bool IsMeasuring() const { return worker_.running(); }
    // True once the file's pixels were read (the load may still have failed to
    // make a device bitmap).
    bool HasPixels() const { return pixels != nullptr && bytesPerPixel != 0; }

    OwnedBytes pixels;
    BITMAPINFOHEADER infoHeader{};
    BITMAPFILEHEADER fileHeader{};
    BitmapHandle deviceBitmap = nullptr;
    std::string path;
    int32_t bytesPerPixel = 0;
    PaletteHandle palette = nullptr;
    std::vector<RectSample> samples;
    std::unique_ptr<uint8_t[]> sampleBlocks;  // every sample's block, owned
    int32_t sampleCount = 0;
    BITMAPINFOHEADER sampleHeader{};
    int32_t curveLength = kCurveLength;
    std::unique_ptr<double[]> curveBitsPerPixel;
    std::unique_ptr<double[]> curveQuality;
    // What the load found in the file: where its parts are and, when no
    // pixels were read, why (FaultMessage names it).
    BitmapLayout fileLayout;
    // The input's metadata segments that its JPEG file keeps (DecodedImage).
    std::vector<std::vector<uint8_t>> segments;
    Density density;      // the input's resolution, for the JFIF header (DecodedImage)
    bool scaled = false;  // the pixels are not at the input's own size

private:
    void TakeHeaders(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info);
    BitmapHandle MakeDeviceBitmap(const uint8_t* colorEntries);
    void StartWorker();
    void ReleaseDisplayObjects();

    FilePtr source_;  // read by LoadBitmapFile instead of opening `path`, when given
    Display& display_;
    bool ownsPalette_ = false;
    // Last, so that it goes first: no worker outlives what it reads.
    CurveWorker worker_;
};

// Rectangle count for a percentage of a grid of columns x rows rectangles,
// in double precision in this order and truncated: (p * 0.01) * (columns x rows).
int32_t RectangleCount(int samplePercent, int32_t columns, int32_t rows);
// The same for a square grid of side x side rectangles.
int32_t RectangleCount(int samplePercent, int32_t side);

}  // namespace tarnwell
