/*
 * Assembles bitmap files in memory from a recipe, and gives tests a scratch directory with
 * whole-file reads and writes. BuildBitmap takes its pixel bytes from BitmapPixels and wraps them
 * in headers, colour table and trailer, so a test that calls BitmapPixels with the same recipe
 * knows which pixels to expect. TempDir makes its directory on construction; File just joins a
 * name to it and creates nothing.
 */
#include "tests/support/bitmap_builder.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace tarnwell::test {

std::vector<uint8_t> BitmapPixels(const BitmapRecipe& recipe) {
    // Widened before the sign flips, because the magnitude of INT32_MIN does not fit in 32 bits.
    const int64_t w = recipe.width < 0 ? -int64_t{recipe.width} : recipe.width;
    const int64_t h = recipe.height < 0 ? -int64_t{recipe.height} : recipe.height;
    // The division comes first and drops the remainder: 24 bits at 16 x 16 gives 3 * 16 * 16 = 768
    // bytes, and a bit count below 8 gives none.
    const size_t size = static_cast<size_t>(recipe.bitCount / 8 * w * h);
    std::vector<uint8_t> pixels(size);
    // k * 7 alone would repeat every 256 bytes; k / 13 breaks that, so byte 0 is 0 and byte 256 is
    // 19.
    for (size_t k = 0; k < size; ++k) pixels[k] = recipe.pixel ? recipe.pixel(k) : static_cast<uint8_t>((k * 7 + k / 13) & 0xFF);
    return pixels;
}

std::vector<uint8_t> BuildBitmap(const BitmapRecipe& recipe) {
    // clrUsed plays no part here, so a recipe can claim one colour count in the header and write
    // another.
    const int entries = recipe.colorTableEntries >= 0 ? recipe.colorTableEntries : (recipe.bitCount == 8 ? 256 : 0);
    const std::vector<uint8_t> pixels = BitmapPixels(recipe);
    // An 8-bit recipe with defaults gives 14 + 40 + 4 * 256 = 1078.
    const uint32_t offset = 14 + recipe.infoSize + 4 * static_cast<uint32_t>(entries);

    BITMAPFILEHEADER file{};
    file.bfType = kBitmapFileType;
    file.bfSize = offset + static_cast<uint32_t>(pixels.size() + recipe.trailer.size());
    file.bfOffBits = offset;
    BITMAPINFOHEADER info{};
    info.biSize = recipe.infoSize;
    info.biWidth = recipe.width;
    info.biHeight = recipe.height;
    info.biPlanes = 1;
    info.biBitCount = recipe.bitCount;
    info.biCompression = recipe.compression;
    info.biSizeImage = recipe.storedSizeImage == 0xFFFFFFFFu ? static_cast<uint32_t>(pixels.size()) : recipe.storedSizeImage;
    info.biXPelsPerMeter = 2835;
    info.biYPelsPerMeter = 2835;
    info.biClrUsed = recipe.clrUsed;

    // Laid out in one buffer of the final size: headers, colour table, pixels, trailer.
    std::vector<uint8_t> out(offset + pixels.size() + recipe.trailer.size(), 0);
    std::memcpy(out.data(), &file, sizeof file);
    std::memcpy(out.data() + sizeof file, &info, sizeof info);
    uint8_t* table = out.data() + 14 + recipe.infoSize;
    for (int i = 0; i < entries; ++i) {
        // A grey ramp: blue, green and red are equal, and the fourth byte keeps the buffer's zero.
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(i);
    }
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!pixels.empty()) std::memcpy(out.data() + offset, pixels.data(), pixels.size());
    if (!recipe.trailer.empty()) std::memcpy(out.data() + offset + pixels.size(), recipe.trailer.data(), recipe.trailer.size());
    return out;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        const auto candidate = base / ("tarnwell-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
        // False means the name is already taken, so the next counter value is tried; other
        // failures throw and end the loop.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    // Windows removes no folder that is a process's current folder, and a
    // file dialog answered with a file in here makes its folder current: step
    // out first, or the folders would stay behind.
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    const std::filesystem::path inside = current.lexically_relative(path_);
    // The directory itself gives "." and a folder in it gives its name, so both step out; a path
    // outside starts with "..".
    if (!error && !inside.empty() && *inside.begin() != "..") {
        std::filesystem::current_path(std::filesystem::path(path_).parent_path(), error);
    }
    // The error_code form reports failure without a filesystem exception, which must not leave a
    // destructor.
    std::filesystem::remove_all(path_, error);
}

std::string TempDir::File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

std::string NumberedName(const char* prefix, int k, const char* extension) {
    std::string name = prefix;
    name += std::to_string(k);
    name += extension;
    return name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace, so each byte arrives; a file that cannot be
    // opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace tarnwell::test
