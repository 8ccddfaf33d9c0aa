// Construction, re-sampling and destruction of a Picture, and the lifecycle of
// its rate-curve worker: at most one at a time, only for 8-bit pictures, and
// always waited for before the samples change, the curve is read or the
// picture goes away.
#include "picture/picture.h"

#include <system_error>
#include <utility>

#include "picture/pixel_buffer.h"
#include "ratecontrol/rate_curve.h"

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

Picture::~Picture() {
    WaitForWorker();
    ReleaseDisplayObjects();
    ReleasePixelBuffer(std::move(pixels));
}

void Picture::StartWorker() {
    WaitForWorker();  // never two workers for one picture
    try {
        workerThread = std::thread(RateCurveWorker, this);
        workerThreadId = workerThread.get_id();
    } catch (const std::system_error&) {
        // No thread could be had: the curve stays unmeasured.
        workerThreadId = std::thread::id();
    }
}

void Picture::WaitForWorker() {
    if (workerThread.joinable()) workerThread.join();
}

void Picture::Resample(int samplePercent) {
    if (!HasPixels()) return;
    WaitForWorker();
    if (RectangleCount(samplePercent, infoHeader.biHeight / 16) == sampleCount) return;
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
