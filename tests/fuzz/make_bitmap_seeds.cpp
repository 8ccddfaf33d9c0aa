// Writes the seed files of the BMP reader's fuzz run into the folder named
// first and makes the (empty) working corpus folder named second: small
// bitmaps of every layout the reader meets.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/seed_folders.h"
#include "tests/support/bitmap_builder.h"

using tarnwell::test::BitmapRecipe;

int main(int argc, char** argv) {
    if (const int status = MakeSeedFolders(argc, argv, "make_bitmap_seeds"); status != 0) return status;
    // Every bit count with every header size the reader meets, then layouts
    // of their own: short colour tables, colour masks, compression, stored
    // sizes, bytes behind the array, sides that are not accepted.
    std::vector<BitmapRecipe> seeds;
    for (const uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        for (const uint32_t infoSize : {40u, 52u, 56u, 64u, 108u, 124u}) {
            const uint32_t entries = bits <= 8 ? 1u << bits : 0u;
            seeds.push_back({.width = 16, .height = 16, .bitCount = bits, .clrUsed = entries,
                             .colorTableEntries = static_cast<int>(entries), .infoSize = infoSize});
        }
    }
    const std::vector<BitmapRecipe> layouts = {
        {.width = 8, .height = 8},
        {.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0},
        {.width = 16, .height = 16, .clrUsed = 0},
        {.width = 16, .height = 16, .clrUsed = 16, .colorTableEntries = 16},
        {.width = 16, .height = 16, .bitCount = 16, .clrUsed = 0, .colorTableEntries = 3, .compression = 3},
        {.width = 16, .height = 16, .bitCount = 32, .clrUsed = 0, .colorTableEntries = 3, .compression = 3},
        {.width = 16, .height = 16, .compression = 1},
        {.width = 16, .height = 16, .bitCount = 24, .clrUsed = 0, .compression = 4},
        {.width = 16, .height = 16, .storedSizeImage = 0, .trailer = {1, 2}},
        {.width = 12, .height = 12},
        {.width = 32, .height = 32, .clrUsed = 300},
        {.width = 48, .height = 48, .bitCount = 8},
        {.width = 32, .height = 32, .bitCount = 24, .clrUsed = 0},
    };
    seeds.insert(seeds.end(), layouts.begin(), layouts.end());
    int n = 0;
    const auto write = [&](const std::vector<uint8_t>& bytes) {
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n++) + ".bmp";
        tarnwell::test::WriteFile(path, bytes);
    };
    for (const BitmapRecipe& recipe : seeds) {
        const std::vector<uint8_t> bytes = tarnwell::test::BuildBitmap(recipe);
        write(bytes);
        // A truncated twin of every seed as well.
        write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    }
    // Headers that claim far more than the file holds: a huge side, an
    // absurd header size.
    std::vector<uint8_t> huge = tarnwell::test::BuildBitmap({.width = 16, .height = 16, .bitCount = 24, .clrUsed = 0});
    huge.resize(54);
    const int32_t side = 37832;
    std::memcpy(huge.data() + 18, &side, 4);
    std::memcpy(huge.data() + 22, &side, 4);
    write(huge);
    std::vector<uint8_t> longHeader = tarnwell::test::BuildBitmap({});
    const uint32_t absurd = 0xFFFFFFFFu;
    std::memcpy(longHeader.data() + 14, &absurd, 4);
    write(longHeader);
    std::printf("%d seeds in %s\n", n, argv[1]);
    return 0;
}
