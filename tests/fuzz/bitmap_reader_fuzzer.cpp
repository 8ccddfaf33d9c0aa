// libFuzzer target: any bytes as a BMP file, read from the file and as a
// stream (standard input), which must give the same picture. The open-time check runs first;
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
#include "picture/bitmap_stream.h"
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

// The same bytes read as a stream, headers first: a picture exactly when
// the file is one (it passes the check and loads), with the same pixels. The
// faults are the file's too, except where the stream stopped at headers that
// already ruled the picture out (not square, compressed, a bit count, a size
// beyond what the program holds, no pixels): it cannot tell that the file
// would have ended early, inside its header or its pixels, and the file's
// load leaves squareness and compression to the check.
void CompareWithStream(const char* path, tarnwell::test::FakeDisplay& display) {
    using tarnwell::BitmapFault;
    tarnwell::Picture fromFile(path, display);
    const bool fileIsPicture = tarnwell::IsAcceptableBitmapFile(path, display) && fromFile.HasPixels();
    display.messages.clear();
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return;
    tarnwell::StreamedBitmap streamed = tarnwell::ReadBitmapStream(in);
    std::fclose(in);
    const BitmapFault checked = streamed.checked.fault;
    tarnwell::Picture fromStream(std::move(streamed), "standard input", display);
    const BitmapFault loaded = fromStream.fileLayout.fault;
    const bool streamIsPicture = checked == BitmapFault::kNone && fromStream.HasPixels();
    if (fileIsPicture != streamIsPicture) std::abort();
    if (fileIsPicture &&
        std::memcmp(fromFile.pixels.get(), fromStream.pixels.get(), fromFile.infoHeader.biSizeImage) != 0) {
        std::abort();
    }
    const bool decidedByHeaders = checked == BitmapFault::kNotSquare || checked == BitmapFault::kCompressed ||
                                  loaded == BitmapFault::kTooLarge || loaded == BitmapFault::kBitCount ||
                                  loaded == BitmapFault::kNoPixels;
    if (!decidedByHeaders && loaded != fromFile.fileLayout.fault) std::abort();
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
    CompareWithStream(path, display);
    return 0;
}
