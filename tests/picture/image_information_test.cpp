/*
 * Checks the byte size worked out from a header's sides and bit count, and the exact text that
 * reports such a size.
 */
#include "picture/image_information.h"

#include <gtest/gtest.h>

#include "tests/support/test_pictures.h"

namespace tarnwell {
namespace {

using test::SquareHeader;


TEST(BitmapFileSize, CountsHeadersButNoColourTable) {
    struct Case {
        int32_t side;
        uint16_t bits;
        int32_t bytes;
    };
    // 512 x 512 at 8 bits gives 262144 + 54 = 262198, without the 1024 bytes of a 256-entry table.
    const Case cases[] = {
        {512, 8, 262198}, {512, 24, 786486}, {16, 16, 566}, {0, 8, 54},
        {40000, 24, 505032758},  // 4 800 000 054 wraps in 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(BitmapFileSize(SquareHeader(c.side, c.bits)), c.bytes) << c.side << " " << c.bits;
}

TEST(ImageInformationText, FormatsPathSizeSidesAndBitCount) {
    // The match is exact, tabs included, with no newline at the end.
    EXPECT_EQ(ImageInformationText("C:\\pics\\camera.bmp", SquareHeader(512, 8)),
              "Image Information\nFilename:\t\tC:\\pics\\camera.bmp\nSize:\t\t262198\nHeight:\t\t512\nWidth:\t\t512\n"
              "Bit Count:\t8");
}

}  // namespace
}  // namespace tarnwell
