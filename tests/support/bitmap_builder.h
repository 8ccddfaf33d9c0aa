// Builds BMP files in memory and on disk for tests: the classic 14 + 40 byte
// headers, an optional colour table, bottom-up rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/bitmap_headers.h"
#include "tests/support/corpus_file.h"

namespace tarnwell::test {

struct BitmapRecipe {
    int32_t width = 16;
    int32_t height = 16;
    uint16_t bitCount = 8;
    uint32_t clrUsed = 256;
    int colorTableEntries = -1;  // entries written; -1: 256 for 8-bit, none otherwise
    uint32_t compression = 0;
    uint32_t infoSize = 40;      // 108 and 124 write longer headers (zero-filled past 40)
    uint32_t storedSizeImage = 0xFFFFFFFFu;  // value written into biSizeImage; default: the true size
    // Byte k of the pixel array; default: a pattern that differs per position.
    std::function<uint8_t(size_t)> pixel;
    std::vector<uint8_t> trailer;  // bytes written after the pixel array
};

std::vector<uint8_t> BuildBitmap(const BitmapRecipe& recipe);
// Pixel bytes as BuildBitmap writes them (bottom-up, no fill bytes).
std::vector<uint8_t> BitmapPixels(const BitmapRecipe& recipe);

// A fresh directory for a test's files, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// "<prefix><k><extension>", built piece by piece: GCC 12 warns falsely of an
// overlap in "p" + std::to_string(k) + ".bmp" once it is inlined at -O2.
std::string NumberedName(const char* prefix, int k, const char* extension);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace tarnwell::test
