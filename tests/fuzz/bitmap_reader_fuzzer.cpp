// libFuzzer target: any bytes as a BMP file, read by the window and by the
// tool, which must agree on the pictures both read. The open-time check runs first;
// a file it accepts becomes a whole Picture (load, sampling, worker), is
// sampled again at a percentage taken from the input, has its red and blue
// exchanged and, when small enough, is coded once in memory. Any other file
// goes through the load alone, since the rest of the picture relies on what
// the check guarantees. Claimed sides of any size are let through: the check
// and the load refuse what the file does not hold before allocating it, and
// the run's memory limits (-rss_limit_mb, -malloc_limit_mb) catch any that
// slips past.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "picture/bitmap_file.h"
#include "picture/bitmap_reader.h"
#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/fake_display.h"

namespace {

constexpr int32_t kLargestCodedSide = 256;  // one whole-picture coding per input stays quick

// The input file: created and unlinked at once, so that nothing is left in
// the temporary folder however the run ends, and reached by its descriptor.
int InputDescriptor() {
    static const int fd = [] {
        char name[] = "/tmp/tarnwell-fuzz-XXXXXX";
        const int made = mkstemp(name);
        if (made >= 0) unlink(name);
        return made;
    }();
    return fd;
}

const std::string& InputPath() {
    static const std::string* path = new std::string("/proc/self/fd/" + std::to_string(InputDescriptor()));
    return *path;
}

bool WriteInput(const uint8_t* data, size_t size) {
    const int fd = InputDescriptor();
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A percentage from 1 to 100 and a quality from 0 to 100, from the input's
// last two bytes (inside the pixel array, or past it).
int TakePercent(const uint8_t* data, size_t size) { return size == 0 ? 15 : 1 + data[size - 1] % 100; }
int TakeQuality(const uint8_t* data, size_t size) { return size < 2 ? 75 : data[size - 2] % 101; }

void ExercisePicture(tarnwell::Picture& picture, const uint8_t* data, size_t size) {
    if (!picture.HasPixels()) return;
    picture.Resample(TakePercent(data, size));  // waits for the first worker, may start another
    if (picture.bytesPerPixel != 1) {
        picture.SwapRedBlue();
        picture.SwapRedBlue();
    }
    if (picture.infoHeader.biWidth <= kLargestCodedSide) {
        std::vector<uint8_t> jpeg;
        const int32_t bytes = tarnwell::EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(),
                                                             TakeQuality(data, size), &jpeg);
        // 16-bit pictures are not coded; every other one is.
        if ((bytes < 0) != (picture.bytesPerPixel == 2)) std::abort();
    }
    picture.WaitForWorker();
}

uint32_t Little32(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// A picture the window loaded is one the tool reads too, with the same
// pixels, when both read its header alike: a Windows header (whose first 40
// bytes mean to the tool what they mean to the window), 24 bits, or 8 bits
// read with the bytes as their grey levels, as the window codes them, whose
// bfOffBits lies inside the file (the window does not look at it; the tool
// refuses a file whose pixels would start past its end).
void CompareWithTool(const tarnwell::Picture& window, const uint8_t* data, size_t size) {
    if (!window.HasPixels() || (window.bytesPerPixel != 1 && window.bytesPerPixel != 3)) return;
    const uint32_t infoSize = Little32(data + 14), offBits = Little32(data + 10);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) return;
    if (offBits > size) return;
    tarnwell::ReadRequest request;
    request.paletteIndex = true;
    tarnwell::DecodedImage image;
    if (!tarnwell::ReadBitmapImage(data, size, request, &image).ok) std::abort();
    if (image.components != window.bytesPerPixel || image.width != window.infoHeader.biWidth ||
        std::memcmp(image.pixels.get(), window.pixels.get(), window.infoHeader.biSizeImage) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = InputPath().c_str();
    if (!WriteInput(data, size)) {
            return 0;
    }
    tarnwell::test::FakeDisplay display;
    if (tarnwell::IsAcceptableBitmapFile(path, display)) {
        tarnwell::Picture picture(path, 15, display);
        CompareWithTool(picture, data, size);
        ExercisePicture(picture, data, size);
    } else {
        // Constructed empty (no path), then loaded: no sampling of a picture
        // the check refused.
        tarnwell::Picture picture("", 15, display);
        picture.path = path;
        picture.deviceBitmap = picture.LoadBitmapFile();
        if (picture.HasPixels() && picture.fileLayout.fault != tarnwell::BitmapFault::kNone) std::abort();
    }
    if (display.LiveBitmaps() != 0 || display.LivePalettes() != 0) std::abort();  // a display object leaked
    return 0;
}
