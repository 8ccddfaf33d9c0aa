// libFuzzer target: any bytes as a BMP file. The open-time check runs first;
// a file it accepts becomes a whole Picture (load, sampling, worker, red/blue
// exchange, release), any other file goes through the load alone, since the
// rest of the picture relies on what the check guarantees.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "picture/bitmap_file.h"
#include "picture/picture.h"
#include "tests/support/fake_display.h"

namespace {

constexpr int32_t kLargestSide = 4096;  // keeps each run's memory bounded

const std::string& InputPath() {
    static const std::string path = [] {
        char name[] = "/tmp/tarnwell-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        std::atexit([] { std::remove(InputPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

int32_t Field(const uint8_t* data, size_t size, size_t offset) {
    int32_t value = 0;
    if (offset + 4 <= size) std::memcpy(&value, data + offset, 4);
    return value;
}

bool SidesTooLarge(const uint8_t* data, size_t size) {
    const int64_t width = Field(data, size, 18), height = Field(data, size, 22);
    return width > kLargestSide || height > kLargestSide || width < -kLargestSide || height < -kLargestSide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (SidesTooLarge(data, size) || !WriteInput(data, size)) return 0;
    const char* path = InputPath().c_str();
    tarnwell::test::FakeDisplay display;
    if (tarnwell::IsAcceptableBitmapFile(path, display)) {
        const int side = Field(data, size, 18);
        tarnwell::Picture picture(path, side > 512 ? 1 : 15, display);
        if (picture.HasPixels() && picture.bytesPerPixel != 1) {
            picture.SwapRedBlue();
            picture.SwapRedBlue();
        }
    } else {
        // Constructed empty (no path), then loaded: no sampling of a picture
        // the check refused.
        tarnwell::Picture picture("", 15, display);
        picture.path = path;
        picture.deviceBitmap = picture.LoadBitmapFile();
    }
    if (display.LiveBitmaps() != 0 || display.LivePalettes() != 0) std::abort();  // a display object leaked
    return 0;
}
