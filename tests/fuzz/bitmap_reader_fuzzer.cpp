// libFuzzer target: any bytes as a BMP file. The open-time check runs first;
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
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "picture/bitmap_file.h"
#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/fake_display.h"

namespace {

constexpr int32_t kLargestCodedSide = 256;  // one whole-picture coding per input stays quick

// The file each input is written to while it is read, a name of this
// process's own in the temporary folder. It is removed after every input:
// libFuzzer ends a run without running exit handlers, so a file left between
// inputs would stay behind.
const std::string& InputPath() {
    static const std::string path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "tarnwell-fuzz-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        return name;
    }();
    return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = InputPath().c_str();
    if (!WriteInput(data, size)) {
        std::remove(path);
        return 0;
    }
    tarnwell::test::FakeDisplay display;
    if (tarnwell::IsAcceptableBitmapFile(path, display)) {
        tarnwell::Picture picture(path, 15, display);
        ExercisePicture(picture, data, size);
    } else {
        // Constructed empty (no path), then loaded: no sampling of a picture
        // the check refused.
        tarnwell::Picture picture("", 15, display);
        picture.path = path;
        picture.deviceBitmap = picture.LoadBitmapFile();
        if (picture.HasPixels() && picture.fileLayout.fault != tarnwell::BitmapFault::kNone) std::abort();
    }
    std::remove(path);
    if (display.LiveBitmaps() != 0 || display.LivePalettes() != 0) std::abort();  // a display object leaked
    return 0;
}
