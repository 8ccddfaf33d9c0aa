// A picture decoded from a file of any format the tool reads: its pixels as
// the coder takes them (bottom-up rows of one grey byte or of blue, green and
// red, no fill bytes), and the metadata segments a JPEG output keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/owned_bytes.h"
#include "picture/bitmap_headers.h"
#include "picture/read_faults.h"

namespace tarnwell {

// JPEG's own limit on a side.
constexpr int32_t kMaxImageSide = 65500;

// What a file says of itself, beside its pixels, for the tool's info: its
// length in bytes (of a stream, the bytes its picture took) and, for a BMP,
// its own bit count and, for one of plain rows of 8 bits or more, the size
// the window's Image Information gives it (bytes a pixel x width x height
// + 54: the file without its colour table).
struct SourceFacts {
    int64_t fileBytes = 0;
    int bitCount = 0;          // 0 for a format without one
    int64_t bitmapFileSize = 0;  // 0 where the window's figure does not apply
};

// The resolution a picture was stored with, as a JFIF header holds it:
// `unit` 0 for an aspect ratio only, 1 dots per inch, 2 dots per cm.
struct Density {
    bool given = false;
    uint8_t unit = 0;
    uint16_t x = 1, y = 1;
};

// The size the picture is wanted at (the tool's --max-side, --resize,
// --scale); nothing set keeps its own. Sides are of the upright picture.
struct SizeRequest {
    int32_t maxSide = 0;               // the longest side at most this
    int32_t width = 0, height = 0;     // fit inside this box; 0 leaves a side free
    int32_t percent = 0;               // both sides times percent / 100
    bool upscale = false;              // may be made larger than it is
    bool Any() const { return maxSide > 0 || width > 0 || height > 0 || percent > 0; }
};

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    int components = 0;  // 1 grey, 3 colour (blue, green, red in memory)
    OwnedBytes pixels;  // its own, or rows a reader took in place from a mapped file
    // Whole marker segments (marker, length and body) to copy into the JPEG
    // file behind its JFIF header: EXIF and XMP (APP1), ICC (APP2), comments (COM).
    std::vector<std::vector<uint8_t>> segments;
    Density density;  // the input's resolution, when it has one
    // The EXIF orientation of a JPEG input, or a TIFF's own orientation tag
    // (1 to 8; 0 when it has none), read even when its metadata is not kept:
    // turning the pixels needs it.
    int orientation = 0;
    // The pixels were brought to a size other than the file's; a reader
    // that decoded them scaled gives the file's own sides here.
    bool scaled = false;
    int32_t storedWidth = 0, storedHeight = 0;
    // What the reader left out of a picture it read, in the tool's words
    // ("its ICC profile lacks segment 2 of 2; it is left out"), without the
    // file's name: the front end says them as warnings.
    std::vector<std::string> warnings;
    SourceFacts source;
    size_t RowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(components); }
    // Row `y` counted from the top of the picture.
    uint8_t* TopRow(int32_t y) const { return pixels.get() + static_cast<size_t>(height - 1 - y) * RowBytes(); }
};

// What the reader is asked for besides the pixels.
struct ReadRequest {
    int64_t maxPixels = 0;      // width x height above this is refused before anything is allocated
    bool grayscale = false;     // code colour as grey (the luminance of each pixel)
    bool paletteIndex = false;  // an 8-bit BMP's bytes as grey levels, its palette not applied
    uint8_t background[3] = {255, 255, 255};  // red, green, blue under transparent pixels
    bool keepMetadata = true;   // the input's metadata segments and resolution
    int32_t page = 1;           // which page or frame of a file of several, counted from 1
    // The size wanted after reading: a JPEG decodes at the smallest of
    // libjpeg's scales that is still at least as large.
    SizeRequest size;
};

// The default limit on width x height for pictures of `components` bytes a
// pixel: 1 GB of pixels in the 32-bit program (2^30 grey pixels, a third of
// that in colour), so that its 2 GB address space keeps room for the coder;
// 2^32 pixels elsewhere, more than JPEG's 65500 x 65500.
int64_t DefaultMaxPixels(int components);

// How a read ended: `ok`, or the fault and its text from the table
// (read_faults.h: "a 2-bit BMP; ..."), without the file's name.
struct ReadResult {
    bool ok = false;
    std::string reason;
    ReadFault fault = ReadFault::kNone;
    static ReadResult Done() { return {true, {}, ReadFault::kNone}; }
    static ReadResult Refused(ReadFault fault, std::initializer_list<FaultArg> figures = {}) {
        return {false, FaultText(fault, figures), fault};
    }
    // A reason in words of its own (kUnlisted): a new refusal gets a row of
    // the list instead.
    static ReadResult Refused(std::string why) { return {false, std::move(why), ReadFault::kUnlisted}; }
};

// Checks `width` x `height` against the sides JPEG allows and the request's
// pixel limit for pictures of `components` bytes a pixel; nothing is allocated.
ReadResult CheckImageSize(int64_t width, int64_t height, int components, const ReadRequest& request);

// CheckImageSize, then the buffer of `components` a pixel. Nothing is
// allocated when the check fails.
ReadResult AllocateImage(int64_t width, int64_t height, int components, const ReadRequest& request,
                         DecodedImage* image);

// The header the coder takes for `image`'s rows: its sides, bottom-up, 8 or
// 24 bits a pixel.
BITMAPINFOHEADER CoderHeader(const DecodedImage& image);

// The luminance that cjpeg -grayscale codes for a colour pixel.
inline uint8_t Luminance(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>((19595u * red + 38470u * green + 7471u * blue + 32768u) >> 16);
}

// Reduces a colour image to grey in place (keeps its buffer).
void ConvertToGrey(DecodedImage* image);

}  // namespace tarnwell
