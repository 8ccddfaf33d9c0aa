// Construction, re-sampling and destruction of a Picture, and when its
// rate-curve worker runs: only for 8-bit pictures, waited for before the curve
// is read, and stopped between two qualities when the samples are about to
// change or the picture goes away (CurveWorker owns the thread itself).
#include "picture/picture.h"

#include <utility>

#include "picture/pixel_buffer.h"

namespace tarnwell {

Picture::Picture(const char* path_, int samplePercent, Display& display) : path(path_ ? path_ : ""), display_(display) {
    deviceBitmap = LoadBitmapFile();
    if (HasPixels()) SampleRectangles(samplePercent);
    if (bytesPerPixel == 1) StartWorker();
}

Picture::Picture(FilePtr source, const char* name, int samplePercent, Display& display)
    : path(name ? name : ""), source_(std::move(source)), display_(display) {
    deviceBitmap = LoadBitmapFile();
    if (HasPixels()) SampleRectangles(samplePercent);
    if (bytesPerPixel == 1) StartWorker();
}

Picture::Picture(const char* path_, Display& display) : path(path_ ? path_ : ""), display_(display) {
    deviceBitmap = LoadBitmapFile();
}

Picture::Picture(FilePtr source, const char* name, Display& display)
    : path(name ? name : ""), source_(std::move(source)), display_(display) {
    deviceBitmap = LoadBitmapFile();
}

Picture::Picture(DecodedImage image, const char* name, int samplePercent, Display& display)
    : path(name ? name : ""), display_(display) {
    if (!image.pixels || (image.components != 1 && image.components != 3)) return;
    bytesPerPixel = image.components;
    infoHeader = CoderHeader(image);
    const uint64_t bytes = static_cast<uint64_t>(image.RowBytes()) * static_cast<uint64_t>(image.height);
    infoHeader.biSizeImage = bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : 0;
    fileHeader.bfType = kBitmapFileType;
    pixels = std::move(image.pixels);
    segments = std::move(image.segments);
    density = image.density;
    scaled = image.scaled;
    if (samplePercent <= 0) return;
    SampleRectangles(samplePercent);
    if (bytesPerPixel == 1) StartWorker();
}

Picture::~Picture() {
    worker_.Stop();  // a closed picture's curve is not needed
    ReleaseDisplayObjects();
    ReleasePixelBuffer(std::move(pixels));
}

void Picture::StartWorker() {
    // When no thread can be had the curve stays unmeasured.
    worker_.Start([this](const std::atomic<bool>& stop) { RunCurveWorker(stop); });
}

void Picture::WaitForWorker() { worker_.Wait(); }

void Picture::Resample(int samplePercent) {
    if (!HasPixels()) return;
    if (RectangleCount(samplePercent, infoHeader.biWidth / 16, infoHeader.biHeight / 16) == sampleCount) {
        WaitForWorker();  // the same sample: its curve is measured to the end
        return;
    }
    worker_.Stop();  // a curve of the samples about to go would be thrown away
    SampleRectangles(samplePercent);
    if (bytesPerPixel == 1) StartWorker();
}

void Picture::ReleaseDisplayObjects() {
    if (deviceBitmap != nullptr) display_.DeleteBitmap(deviceBitmap);
    deviceBitmap = nullptr;
    if (palette != nullptr && ownsPalette_) display_.DeletePalette(palette);
    palette = nullptr;
}

}  // namespace tarnwell
