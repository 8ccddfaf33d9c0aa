// Load time of a 4096x4096 24-bit BMP through LoadBitmapFile against the time
// to read the same file's bytes into a fresh buffer (open, one read, close).
// Prints the best of several runs for each and the ratio load / read.
//
//   load_bench [RUNS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_pictures.h"
#include "picture/picture.h"

namespace tarnwell::bench {
namespace {

// Reads the whole file into a new buffer; the number of bytes read.
size_t ReadWholeFile(const std::string& path, size_t size) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    const size_t n = std::fread(buffer.get(), 1, size, f);
    std::fclose(f);
    return n;
}

int Main(int runs) {
    BenchFolder folder("tarnwell-load-bench");
    const std::string bmp = MakeBitmap(folder, "coffee_400_c24.bmp", 4096, 24);
    if (bmp.empty()) {
        std::fprintf(stderr, "could not make the picture (ImageMagick and python3-pil are needed)\n");
        return 1;
    }
    const size_t fileSize = static_cast<size_t>(std::filesystem::file_size(bmp));
    NullDisplay display;
    bool loadFailed = false, readFailed = false;
    ReadWholeFile(bmp, fileSize);  // the file is in the page cache for both
    // Interleaved, so that both see the same machine state.
    double load = 1e30, read = 1e30;
    for (int i = 0; i < runs; ++i) {
        load = std::min(load, BestOf(1, [&] {
            Picture picture("", 15, display);  // nothing loaded yet
            picture.path = bmp;
            picture.deviceBitmap = picture.LoadBitmapFile();
            loadFailed |= picture.bytesPerPixel != 3;
        }));
        read = std::min(read, BestOf(1, [&] { readFailed |= ReadWholeFile(bmp, fileSize) != fileSize; }));
    }
    if (loadFailed || readFailed) {
        std::fprintf(stderr, "loading or reading %s failed\n", bmp.c_str());
        return 1;
    }
    std::printf("4096x4096 24-bit, %zu bytes: load %.2f ms, read %.2f ms, ratio %.2fx\n", fileSize, load * 1e3,
                read * 1e3, load / read);
    return 0;
}

}  // namespace
}  // namespace tarnwell::bench

int main(int argc, char** argv) { return tarnwell::bench::Main(argc > 1 ? std::max(1, std::atoi(argv[1])) : 9); }
