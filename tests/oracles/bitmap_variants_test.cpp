// BMP files as other programs write them (ImageMagick, Pillow) and with the
// longer headers: each opens and codes to the same JPEG as its classic twin
// from the corpus, or is refused at open time as compressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "picture/bitmap_file.h"
#include "ratecontrol/jpeg_encoder.h"
#include "workspace/encode_to_file.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The classic file with its info header grown to `infoSize` bytes (the
// extra fields zero), everything behind it moved along.
Bytes WithLongerHeader(const Bytes& classic, uint32_t infoSize) {
    Bytes out(classic.size() + infoSize - 40, 0);
    std::copy(classic.begin(), classic.begin() + 54, out.begin());
    std::copy(classic.begin() + 54, classic.end(), out.begin() + 54 + (infoSize - 40));
    uint32_t value = 0;
    std::memcpy(&value, out.data() + 10, 4);
    value += infoSize - 40;
    std::memcpy(out.data() + 10, &value, 4);
    std::memcpy(out.data() + 14, &infoSize, 4);
    return out;
}

Bytes Padded(const Bytes& classic) {
    Bytes out = classic;
    out.push_back(0xEE);
    out.push_back(0xEF);
    return out;
}

// Blue, green and red of the colour entries behind a BITMAPINFO's header.
Bytes Colours(const Bytes& bitmapInfo) {
    Bytes out;
    for (size_t k = 40; k + 4 <= bitmapInfo.size(); k += 4) out.insert(out.end(), &bitmapInfo[k], &bitmapInfo[k] + 3);
    return out;
}

struct Variant {
    const char* name;
    const char* twin;  // corpus file
    // Makes the variant at `out` from the twin at `in`; false if the tool failed.
    std::function<bool(const std::string& in, const std::string& out)> make;
    bool refusedAsCompressed;
};

std::function<bool(const std::string&, const std::string&)> Convert(const std::string& options) {
    return [options](const std::string& in, const std::string& out) {
        return RunTool("convert " + Quoted(in) + " " + options + ":" + Quoted(out));
    };
}

bool PillowCopy(const std::string& in, const std::string& out) {
    return RunTool(std::string(kPython) + " -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' " +
                   Quoted(in) + " " + Quoted(out));
}

std::function<bool(const std::string&, const std::string&)> Rewritten(Bytes (*change)(const Bytes&)) {
    return [change](const std::string& in, const std::string& out) {
        WriteFile(out, change(ReadFile(in)));
        return true;
    };
}

Bytes Header108(const Bytes& b) { return WithLongerHeader(b, 108); }
Bytes Header124(const Bytes& b) { return WithLongerHeader(b, 124); }

TEST(BitmapVariants, OpenAndCodeLikeTheirClassicTwin) {
    const Variant variants[] = {
        {"ImageMagick BMP3, 24-bit", "astronaut_200_c24.bmp", Convert("BMP3"), false},
        {"ImageMagick BMP, 24-bit", "astronaut_200_c24.bmp", Convert("BMP"), false},
        {"ImageMagick BMP uncompressed, 24-bit", "astronaut_200_c24.bmp", Convert("-compress none BMP"), false},
        {"ImageMagick BMP3, 8-bit (run-length coded)", "text_160_g8.bmp", Convert("BMP3"), true},
        {"ImageMagick BMP, 8-bit (run-length coded)", "text_160_g8.bmp", Convert("BMP"), true},
        {"ImageMagick BMP3 uncompressed, 8-bit", "text_160_g8.bmp", Convert("-compress none BMP3"), false},
        {"ImageMagick BMP uncompressed, 8-bit", "coins_296_g8.bmp", Convert("-compress none BMP"), false},
        {"Pillow, 8-bit", "camera_360_g8.bmp", PillowCopy, false},
        {"Pillow, 24-bit", "coffee_400_c24.bmp", PillowCopy, false},
        {"108-byte header, 8-bit", "camera_360_g8.bmp", Rewritten(Header108), false},
        {"124-byte header, 8-bit", "text_160_g8.bmp", Rewritten(Header124), false},
        {"124-byte header, 24-bit", "astronaut_200_c24.bmp", Rewritten(Header124), false},
        {"2 bytes behind the pixels, 8-bit", "text_160_g8.bmp", Rewritten(Padded), false},
        {"2 bytes behind the pixels, 24-bit", "astronaut_200_c24.bmp", Rewritten(Padded), false},
    };
    TempDir dir;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string twin = CorpusFile(v.twin);
        const std::string path = dir.File("variant.bmp");
        ASSERT_TRUE(v.make(twin, path));
        FakeDisplay check;
        const bool accepted = IsAcceptableBitmapFile(path.c_str(), check);
        if (v.refusedAsCompressed) {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(check.messages, std::vector<std::string>{CompressedMessage(path)});
            continue;
        }
        ASSERT_TRUE(accepted);
        EXPECT_TRUE(check.messages.empty());

        LoadedPicture variant(path), classic(twin);
        const Picture &a = *variant.picture, &b = *classic.picture;
        ASSERT_NE(a.pixels, nullptr);
        EXPECT_EQ(std::memcmp(&a.infoHeader, &b.infoHeader, 16), 0);  // size, sides, planes, bit count
        EXPECT_EQ(a.infoHeader.biSizeImage, b.infoHeader.biSizeImage);
        EXPECT_EQ(std::memcmp(a.pixels.get(), b.pixels.get(), b.infoHeader.biSizeImage), 0);
        // Shown alike: the same colours go to the device bitmap (writers differ
        // only in the reserved byte of each entry).
        ASSERT_EQ(variant.display.bitmaps.size(), 1u);
        ASSERT_EQ(classic.display.bitmaps.size(), 1u);
        EXPECT_EQ(Colours(variant.display.bitmaps[0].bitmapInfo), Colours(classic.display.bitmaps[0].bitmapInfo));
        const std::string ours = dir.File("variant.jpg"), reference = dir.File("twin.jpg");
        ASSERT_GT(WriteJpegFile(ours.c_str(), a.infoHeader, a.pixels.get(), 75), 0);
        ASSERT_GT(WriteJpegFile(reference.c_str(), b.infoHeader, b.pixels.get(), 75), 0);
        EXPECT_EQ(ReadFile(ours), ReadFile(reference));
    }
}

// ImageMagick's 16-bit 5-6-5 file has a 124-byte header holding the colour
// masks: it opens, and loads and shows like the same picture written with a
// 40-byte header followed by the masks.
TEST(BitmapVariants, SixteenBitColourMasksInsideALongerHeader) {
    TempDir dir;
    const std::string path = dir.File("rgb565.bmp");
    ASSERT_TRUE(RunTool("convert " + Quoted(CorpusFile("astronaut_200_c24.bmp")) + " -define bmp:subtype=RGB565 BMP:" +
                        Quoted(path)));
    const Bytes file = ReadFile(path);
    ASSERT_GE(file.size(), 138u);
    uint32_t infoSize = 0, compression = 0;
    std::memcpy(&infoSize, file.data() + 14, 4);
    std::memcpy(&compression, file.data() + 30, 4);
    ASSERT_EQ(infoSize, 124u);
    ASSERT_EQ(compression, kCompressionBitFields);

    // The twin: 14 + 40 header bytes, the three masks, the pixels.
    constexpr size_t kPixelBytes = 200 * 200 * 2;
    Bytes twin(66 + kPixelBytes);
    std::copy(file.begin(), file.begin() + 66, twin.begin());
    std::copy(file.end() - kPixelBytes, file.end(), twin.begin() + 66);
    const uint32_t offBits = 66, classicSize = 40;
    std::memcpy(twin.data() + 10, &offBits, 4);
    std::memcpy(twin.data() + 14, &classicSize, 4);
    const std::string twinPath = dir.File("twin.bmp");
    WriteFile(twinPath, twin);

    FakeDisplay check;
    EXPECT_TRUE(IsAcceptableBitmapFile(path.c_str(), check));
    EXPECT_TRUE(check.messages.empty());
    LoadedPicture variant(path), classic(twinPath);
    ASSERT_EQ(variant.picture->bytesPerPixel, 2);
    ASSERT_EQ(classic.picture->bytesPerPixel, 2);
    EXPECT_EQ(Bytes(variant.picture->pixels.get(), variant.picture->pixels.get() + 80000), Bytes(file.end() - 80000, file.end()));
    EXPECT_EQ(variant.display.bitmaps[0].bitmapInfo, classic.display.bitmaps[0].bitmapInfo);
    const Bytes masks(variant.display.bitmaps[0].bitmapInfo.begin() + 40, variant.display.bitmaps[0].bitmapInfo.begin() + 52);
    EXPECT_EQ(masks, (Bytes{0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}));
}

}  // namespace
}  // namespace tarnwell::test
