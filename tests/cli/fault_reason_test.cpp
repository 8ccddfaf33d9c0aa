// The tool's words for each of the reader's fault codes, decided by the code
// (the tool once read them back out of the window's message texts).
#include "cli/open_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "picture/bitmap_layout.h"

namespace tarnwell::cli {
namespace {

// The layout's numbers are the same in each case, so the expected words show which inputs a reason
// draws on: fileSize for cut headers, pixelsHeld and sizeImage for missing pixels, the header's
// bit count or sides for the cases that change them.
TEST(FaultReason, EveryCodeHasTheToolsOwnWords) {
    BITMAPINFOHEADER square{};
    square.biWidth = square.biHeight = 64;
    square.biBitCount = 8;
    // The variants copy the 64 x 64, 8-bit header and change only the field their message quotes.
    BITMAPINFOHEADER empty = square;
    empty.biWidth = empty.biHeight = 0;
    BITMAPINFOHEADER deep = square;
    deep.biBitCount = 32;
    struct Case {
        BitmapFault fault;
        BITMAPINFOHEADER info;
        std::string reason;
    };
    const Case cases[] = {
        {BitmapFault::kUnableToOpen, square, "cannot open"},
        {BitmapFault::kNotBitmap, square, "not a BMP file (it does not begin with \"BM\")"},
        {BitmapFault::kNotSquare, square, "the picture must be square, its side a multiple of 8"},
        {BitmapFault::kCompressed, square, "compressed; only uncompressed bitmaps can be read"},
        {BitmapFault::kHeadersCut, square, "incomplete: it holds 50 of the 54 bytes of its headers"},
        {BitmapFault::kIncomplete, square, "incomplete: it holds 100 of the 4096 bytes its pixels need"},
        {BitmapFault::kBitCount, deep, "a 32-bit picture; only 8, 16 and 24-bit pictures can be read"},
        {BitmapFault::kNoPixels, empty, "the picture has no pixels (0 x 0)"},
        {BitmapFault::kOutOfMemory, square, "the picture could not be loaded (not enough memory)"},
    };
    // The layout is filled by hand, with no file read. 50 is short of the 14 + 40 header bytes,
    // and 4096 is 64 x 64 pixels of one byte each.
    for (const Case& c : cases) {
        BitmapLayout layout;
        layout.fault = c.fault;
        layout.fileSize = 50;
        layout.sizeImage = 4096;
        layout.pixelsHeld = 100;
        EXPECT_EQ(FaultReason(layout, c.info), c.reason) << static_cast<int>(c.fault);
    }
}

}  // namespace
}  // namespace tarnwell::cli
