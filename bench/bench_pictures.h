// What the encode and load benchmarks share: a display that makes nothing,
// a clock, best-of timing, and large test pictures made at run time from the
// corpus (ImageMagick scales, tobmp.py writes the classic BMP layout).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "picture/display.h"

namespace tarnwell::bench {

// Makes no real display objects; the benchmarks never paint.
class NullDisplay : public Display {
public:
    PaletteHandle CreatePalette(const PaletteColor*, int) override { return &token_; }
    PaletteHandle StockPalette() override { return &token_; }
    void DeletePalette(PaletteHandle) override {}
    BitmapHandle CreateDeviceBitmap(const BITMAPINFOHEADER&, const uint8_t*, const uint8_t*, int,
                                    PaletteHandle) override {
        return &token_;
    }
    void DeleteBitmap(BitmapHandle) override {}
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

private:
    char token_ = 0;
};

// Shortest of `runs` timings of `work`, in seconds.
inline double BestOf(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A folder of its own under the system's temporary folder, removed at the
// end: a name no other run holds (two benches running at once each make
// their own), made anew until the folder did not exist before.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& name) {
        std::random_device entropy;
        std::error_code error;
        do {
            const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
            path_ = std::filesystem::temp_directory_path() /
                    (name + "-" + std::to_string(entropy()) + "-" + std::to_string(tick % 1000000));
        } while (!std::filesystem::create_directory(path_, error) && !error);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path() const { return path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The corpus picture `name`, as this program opens it (through Wine's Z:
// drive in the Windows build).
inline std::string CorpusPath(const std::string& name) {
#ifdef _WIN32
    return std::string("Z:") + TARNWELL_SHARED_DIR + "/corpus/" + name;
#else
    return std::string(TARNWELL_SHARED_DIR) + "/corpus/" + name;
#endif
}

// A `side` x `side` BMP of `bits` (8 or 24) scaled up from a corpus picture;
// empty on failure.
inline std::string MakeBitmap(const BenchFolder& folder, const std::string& corpusName, int side, int bits) {
    const std::string shared = TARNWELL_SHARED_DIR;
    const std::string scaled = folder.File("scaled-" + std::to_string(side) + ".png");
    const std::string bmp = folder.File("picture-" + std::to_string(side) + "-" + std::to_string(bits) + ".bmp");
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const std::string scale = "convert " + Quoted(shared + "/corpus/" + corpusName) + " -resize " + size + "! " +
                              Quoted(scaled);
    const std::string write = "/usr/bin/python3 " + Quoted(shared + "/tools/tobmp.py") + " " + Quoted(scaled) + " " +
                              Quoted(bmp) + " --side " + std::to_string(side) + " --bits " + std::to_string(bits);
    if (!std::filesystem::exists(scaled) && std::system(scale.c_str()) != 0) return std::string();
    if (std::system(write.c_str()) != 0) return std::string();
    return bmp;
}

}  // namespace tarnwell::bench
