// Writes the seed files of the BMP reader's fuzz run into the folder named
// first and makes the (empty) working corpus folder named second: small
// bitmaps of every layout the reader meets.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bitmap_builder.h"

using tarnwell::test::BitmapRecipe;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bitmap_seeds SEED_FOLDER CORPUS_FOLDER\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::remove_all(argv[1], error);
    std::filesystem::remove_all(argv[2], error);
    if (!std::filesystem::create_directories(argv[1]) || !std::filesystem::create_directories(argv[2])) {
        std::fprintf(stderr, "cannot make %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    const std::vector<BitmapRecipe> seeds = {
        {.width = 8, .height = 8},
        {.width = 16, .height = 16, .clrUsed = 0},
        {.width = 16, .height = 16, .clrUsed = 16, .colorTableEntries = 16},
        {.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0},
        {.width = 16, .height = 16, .bitCount = 16, .clrUsed = 0},
        {.width = 16, .height = 16, .bitCount = 16, .clrUsed = 0, .colorTableEntries = 3, .compression = 3},
        {.width = 16, .height = 16, .bitCount = 32, .clrUsed = 0},
        {.width = 16, .height = 16, .infoSize = 108},
        {.width = 16, .height = 16, .bitCount = 24, .clrUsed = 0, .infoSize = 124},
        {.width = 16, .height = 16, .compression = 1},
        {.width = 16, .height = 16, .storedSizeImage = 0, .trailer = {1, 2}},
        {.width = 12, .height = 12},
        {.width = 32, .height = 32, .clrUsed = 300},
    };
    int n = 0;
    for (const BitmapRecipe& recipe : seeds) {
        std::vector<uint8_t> bytes = tarnwell::test::BuildBitmap(recipe);
        // One truncated twin of every seed as well.
        for (const size_t size : {bytes.size(), bytes.size() / 2}) {
            const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n++) + ".bmp";
            tarnwell::test::WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)));
        }
    }
    std::printf("%d seeds in %s\n", n, argv[1]);
    return 0;
}
