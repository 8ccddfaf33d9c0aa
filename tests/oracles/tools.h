// Running the reference programs (djpeg, cjpeg, ImageMagick, Pillow) from
// tests, and small helpers around the pictures they are given.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/picture.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {

// Quotes a path for the shell.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; true when it exits with 0.
inline bool RunTool(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// Runs a shell command and returns what it writes to its standard output.
inline std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The Python that has Pillow.
inline const char* kPython = "/usr/bin/python3";

// A picture loaded from a file, with the display that outlives it.
struct LoadedPicture {
    FakeDisplay display;
    std::unique_ptr<Picture> picture;

    explicit LoadedPicture(const std::string& path) {
        picture = std::make_unique<Picture>(path.c_str(), 15, display);
        picture->WaitForWorker();
    }
};

// PSNR of `a` against `b` over every sample, in dB (99 when they are equal);
// both of the same sides and kind.
inline double Psnr(const DecodedImage& a, const DecodedImage& b) {
    const size_t n = a.RowBytes() * static_cast<size_t>(a.height);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a.pixels[i]) - static_cast<double>(b.pixels[i]);
        sum += d * d;
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

}  // namespace tarnwell::test
