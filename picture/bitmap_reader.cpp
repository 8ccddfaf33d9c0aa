#include "picture/bitmap_reader.h"

#include "picture/bitmap_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tarnwell {

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;

uint32_t U16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

struct Color {
    uint8_t red = 0, green = 0, blue = 0;
};

// One colour mask: where its bits are and how many.
struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    static Mask Of(uint32_t m) {
        Mask k;
        k.mask = m;
        if (m == 0) return k;
        k.shift = std::countr_zero(m);
        k.bits = std::min(std::popcount(m >> k.shift), 32 - k.shift);
        return k;
    }
    // The component in 8 bits: wider fields keep their top 8 bits, narrower
    // ones repeat their bits downwards (5 bits abcde give abcdeabc).
    uint8_t Extract(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits) out |= filled + bits <= 8 ? v << (8 - bits - filled) : v >> (filled + bits - 8);
        return static_cast<uint8_t>(out);
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;  // rows stored; positive
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kRgb;
    bool os2 = false;
    int entryBytes = 4;        // a palette entry: 3 bytes behind the 12-byte header, 4 otherwise
    int64_t paletteStart = 0;  // file offset
    int paletteEntries = 0;
    Mask red, green, blue, alpha;
    bool hasAlpha = false;
    int64_t tableEnd = 0;      // file offset just past the palette or the colour masks
    int64_t pixelOffset = 0;
};

std::string Bits(int bits) { return "a " + std::to_string(bits) + "-bit BMP"; }

// Reads the headers, the masks and where the palette and pixels are.
ReadResult ParseHeader(const uint8_t* data, size_t size, Header* h) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return ReadResult::Refused("not a BMP file");
    const auto cut = [size](uint64_t headers) {
        return ReadResult::Refused("incomplete: it holds " + std::to_string(size) + " of the " +
                                   std::to_string(headers) + " bytes of its headers");
    };
    if (size < 18) return cut(54);
    const uint32_t infoSize = U32(data + 14);
    const uint32_t offBits = U32(data + 10);
    if (14 + static_cast<uint64_t>(infoSize) > size) {
        if (infoSize <= 124) return cut(14 + uint64_t{infoSize});
        return ReadResult::Refused("invalid: its header claims to be " + std::to_string(infoSize) +
                                   " bytes long, but the file holds only " + std::to_string(size) + " bytes");
    }
    if (infoSize < 12 || (infoSize > 12 && infoSize < 16)) {
        return ReadResult::Refused("invalid: its header has an unknown length (" + std::to_string(infoSize) + " bytes)");
    }
    const uint8_t* info = data + 14;
    int64_t signedHeight = 0;
    if (infoSize == 12) {  // OS/2 1.x and Windows 2.x: 16-bit sides, 3-byte palette entries
        h->width = U16(info + 4);
        signedHeight = U16(info + 6);
        h->bits = static_cast<int>(U16(info + 10));
        h->entryBytes = 3;
        h->os2 = true;
    } else {
        h->width = static_cast<int32_t>(U32(info + 4));
        signedHeight = static_cast<int32_t>(U32(info + 8));
        h->bits = static_cast<int>(U16(info + 14));
        h->compression = infoSize >= 20 ? U32(info + 16) : kRgb;
        h->os2 = infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124;
    }
    const uint32_t clrUsed = infoSize >= 36 ? U32(info + 32) : 0;
    h->topDown = signedHeight < 0;
    h->height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (h->width == 0 || h->height == 0) {
        return ReadResult::Refused("the picture has no pixels (" + std::to_string(h->width) + " x " +
                                   std::to_string(signedHeight) + ")");
    }
    if (h->width < 0) return ReadResult::Refused("invalid: a width of " + std::to_string(h->width));

    if (h->os2 && h->compression == 3) return ReadResult::Refused("an OS/2 BMP coded with Huffman codes; these are not read");
    if (h->os2 && h->compression == 4) return ReadResult::Refused("an OS/2 BMP of 24-bit runs; these are not read");
    switch (h->compression) {
        case kRgb: case kRle8: case kRle4: case kBitFields: case kAlphaBitFields: break;
        case kJpeg: return ReadResult::Refused("a BMP holding a JPEG picture; read the JPEG itself");
        case kPng: return ReadResult::Refused("a BMP holding a PNG picture; read the PNG itself");
        default: return ReadResult::Refused("a BMP of an unknown compression (" + std::to_string(h->compression) + ")");
    }
    const int b = h->bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
        return ReadResult::Refused(Bits(b) + "; BMPs of 1, 4, 8, 16, 24 and 32 bits are read");
    }
    if ((h->compression == kRle8 && b != 8) || (h->compression == kRle4 && b != 4)) {
        return ReadResult::Refused(Bits(b) + " that claims " + (b == 8 ? "4" : "8") + "-bit runs");
    }
    const bool masked = h->compression == kBitFields || h->compression == kAlphaBitFields;
    if (masked && b != 16 && b != 32) return ReadResult::Refused(Bits(b) + " with colour masks");
    if ((h->compression == kRle8 || h->compression == kRle4) && h->topDown) {
        return ReadResult::Refused("a run-length coded BMP with top-down rows, which no such file may have");
    }

    int64_t tableStart = 14 + int64_t{infoSize};
    if (b == 16) {
        h->red = Mask::Of(0x7C00), h->green = Mask::Of(0x03E0), h->blue = Mask::Of(0x001F);
    } else if (b == 32) {
        h->red = Mask::Of(0xFF0000), h->green = Mask::Of(0xFF00), h->blue = Mask::Of(0xFF);
        h->alpha = Mask::Of(0xFF000000u);
        h->hasAlpha = true;
    }
    if (masked) {
        // A 40-byte header is followed by the masks; longer ones hold them.
        const int maskCount = h->compression == kAlphaBitFields ? 4 : 3;
        const uint8_t* masks = data + 54;
        if (infoSize == 40) {
            if (size < 54 + 4u * maskCount) return ReadResult::Refused("incomplete: the file ends inside its colour masks");
            tableStart += 4 * maskCount;
        } else if (infoSize < 40 + 4u * maskCount) {
            return ReadResult::Refused("its header is too short for the colour masks it claims");
        }
        h->red = Mask::Of(U32(masks)), h->green = Mask::Of(U32(masks + 4)), h->blue = Mask::Of(U32(masks + 8));
        const bool alphaField = maskCount == 4 || infoSize >= 56;
        h->alpha = Mask::Of(alphaField ? U32(masks + 12) : 0);
        h->hasAlpha = h->alpha.mask != 0;
    }
    h->paletteStart = tableStart;
    if (b <= 8) {
        const int64_t most = int64_t{1} << b;
        const int64_t claimed = clrUsed == 0 || clrUsed > most ? most : clrUsed;
        // Only the entries the file holds ahead of the pixels count.
        const int64_t end = offBits > tableStart && offBits <= size ? offBits : static_cast<int64_t>(size);
        const int64_t held = std::max<int64_t>(0, (end - tableStart) / h->entryBytes);
        h->paletteEntries = static_cast<int>(std::min(claimed, held));
        if (h->paletteEntries == 0) return ReadResult::Refused(Bits(b) + " without a palette");
    }
    h->tableEnd = tableStart + int64_t{h->paletteEntries} * h->entryBytes;
    h->pixelOffset = offBits >= h->tableEnd && offBits < size ? int64_t{offBits} : h->tableEnd;
    return ReadResult::Done();
}

std::vector<Color> ReadPalette(const uint8_t* data, const Header& h) {
    std::vector<Color> palette(static_cast<size_t>(h.paletteEntries));
    for (int i = 0; i < h.paletteEntries; ++i) {
        const uint8_t* e = data + h.paletteStart + int64_t{i} * h.entryBytes;  // blue, green, red
        palette[static_cast<size_t>(i)] = Color{e[2], e[1], e[0]};
    }
    return palette;
}

// How a palette index becomes output bytes.
struct PaletteMap {
    std::array<uint8_t, 256 * 3> bytes{};  // per index: grey, or blue, green, red
    int components = 3;
};

PaletteMap MakePaletteMap(const std::vector<Color>& palette, int bits, const ReadRequest& request) {
    PaletteMap map;
    const bool grey = std::all_of(palette.begin(), palette.end(),
                                  [](const Color& c) { return c.red == c.green && c.green == c.blue; });
    const bool indexAsGrey = request.paletteIndex && bits == 8;
    map.components = grey || request.grayscale || indexAsGrey ? 1 : 3;
    for (int i = 0; i < 256; ++i) {
        // An index past the palette takes its first entry.
        const Color c = palette[static_cast<size_t>(i) < palette.size() ? static_cast<size_t>(i) : 0];
        if (indexAsGrey) {
            map.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        } else if (map.components == 1) {
            map.bytes[static_cast<size_t>(i)] = grey ? c.red : Luminance(c.red, c.green, c.blue);
        } else {
            uint8_t* out = &map.bytes[3 * static_cast<size_t>(i)];
            out[0] = c.blue, out[1] = c.green, out[2] = c.red;
        }
    }
    return map;
}

void MapRow(const uint8_t* indices, int64_t width, const PaletteMap& map, uint8_t* out) {
    if (map.components == 1) {
        for (int64_t x = 0; x < width; ++x) out[x] = map.bytes[indices[x]];
    } else {
        for (int64_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, &map.bytes[3 * size_t{indices[x]}], 3);
    }
}

// Indices of one stored row of 1, 4 or 8 bits a pixel.
void UnpackRow(const uint8_t* row, int64_t width, int bits, uint8_t* indices) {
    if (bits == 8) {
        std::memcpy(indices, row, static_cast<size_t>(width));
        return;
    }
    const int perByte = 8 / bits;
    const unsigned valueMask = (1u << bits) - 1;
    for (int64_t x = 0; x < width; ++x) {
        const int slot = static_cast<int>(x % perByte);
        indices[x] = static_cast<uint8_t>((row[x / perByte] >> (8 - bits * (slot + 1))) & valueMask);
    }
}

// The run-length coded pixels into `indices` (bottom-up rows, zero where the
// coding leaves pixels out). False when the data ends before the end-of-picture
// code while pixels are still to come.
bool DecodeRuns(const uint8_t* p, const uint8_t* end, int64_t width, int64_t height, bool fourBit, uint8_t* indices) {
    int64_t x = 0, y = 0;
    auto put = [&](uint8_t v) {
        if (x < width && y < height) indices[y * width + x] = v;
        ++x;
    };
    while (y < height) {
        if (end - p < 2) return false;
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i) put(fourBit ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 15) : static_cast<uint8_t>(value));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (end - p < 2) return false;
            x += p[0];
            y += p[1];
            p += 2;
        } else {  // `value` pixels as they are, padded to a 16-bit boundary
            const size_t bytes = fourBit ? (value + 1) / 2 : value;
            const size_t padded = bytes + (bytes & 1);
            if (static_cast<size_t>(end - p) < bytes) return false;
            for (unsigned i = 0; i < value; ++i) put(fourBit ? static_cast<uint8_t>(i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
            p += std::min(padded, static_cast<size_t>(end - p));
        }
    }
    return true;
}

uint8_t Over(uint8_t c, uint8_t a, uint8_t background) {
    return static_cast<uint8_t>((c * a + background * (255 - a) + 127) / 255);
}

// One stored row of 16, 24 or 32-bit pixels as blue, green, red; the alpha
// of each pixel into `alpha` when the picture has an alpha channel.
void DecodeDirectRow(const uint8_t* row, int64_t width, const Header& h, uint8_t* out, uint8_t* alpha) {
    for (int64_t x = 0; x < width; ++x) {
        if (h.bits == 24) {
            std::memcpy(out + 3 * x, row + 3 * x, 3);
            continue;
        }
        const uint32_t v = h.bits == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
        out[3 * x] = h.blue.Extract(v);
        out[3 * x + 1] = h.green.Extract(v);
        out[3 * x + 2] = h.red.Extract(v);
        if (alpha != nullptr) alpha[x] = h.alpha.Extract(v);
    }
}

// The file's buffer as the picture's pixels: its rows moved to its front,
// their fill bytes dropped. Each row goes to a place no later than its own,
// and the rows go in order, so no row is overwritten before it is moved.
ReadResult Adopt(const Header& h, int64_t stride, int components, const ReadRequest& request,
                 std::unique_ptr<uint8_t[]>* file, DecodedImage* image) {
    if (ReadResult sized = CheckImageSize(h.width, h.height, components, request); !sized.ok) return sized;
    const size_t rowBytes = static_cast<size_t>(h.width * components);
    uint8_t* buffer = file->get();
    for (int64_t r = 0; r < h.height; ++r) {
        std::memmove(buffer + static_cast<size_t>(r) * rowBytes, buffer + h.pixelOffset + r * stride, rowBytes);
    }
    image->pixels = std::move(*file);
    image->width = static_cast<int32_t>(h.width);
    image->height = static_cast<int32_t>(h.height);
    image->components = components;
    return ReadResult::Done();
}

// True when `map` turns every byte into itself: an 8-bit picture's bytes are its grey levels.
bool IsIdentity(const PaletteMap& map) {
    if (map.components != 1) return false;
    for (int i = 0; i < 256; ++i) {
        if (map.bytes[static_cast<size_t>(i)] != i) return false;
    }
    return true;
}

}  // namespace

ReadResult ReadBitmapImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                           std::unique_ptr<uint8_t[]>* file) {
    Header h;
    if (ReadResult parsed = ParseHeader(data, size, &h); !parsed.ok) return parsed;
    const bool runs = h.compression == kRle8 || h.compression == kRle4;
    // Sides past JPEG's are refused before any size is worked out from them.
    if (h.width > kMaxImageSide || h.height > kMaxImageSide) return CheckImageSize(h.width, h.height, 1, request);
    const int64_t stride = ((h.width * h.bits + 31) / 32) * 4;
    if (!runs) {
        // Where plain rows start follows the window's rule, so that both read
        // the same pixels of a file whose bfOffBits is wrong.
        const int64_t needed = stride * h.height;
        h.pixelOffset = PixelArrayOffset(static_cast<int64_t>(size), U32(data + 10), h.tableEnd, needed);
    }
    const int64_t held = static_cast<int64_t>(size) - h.pixelOffset;
    if (!runs && held / stride < h.height) {
        return ReadResult::Refused("incomplete: it holds " + std::to_string(std::max<int64_t>(held, 0)) + " of the " +
                                   std::to_string(stride * h.height) + " bytes its pixels need");
    }
    const uint8_t* pixels = data + h.pixelOffset;

    const bool asStored = file != nullptr && file->get() == data && h.compression == kRgb && !h.topDown;
    if (asStored && h.bits == 24 && !request.grayscale) return Adopt(h, stride, 3, request, file, image);
    if (h.bits <= 8) {
        const PaletteMap map = MakePaletteMap(ReadPalette(data, h), h.bits, request);
        if (asStored && h.bits == 8 && IsIdentity(map)) return Adopt(h, stride, 1, request, file, image);
        if (ReadResult made = AllocateImage(h.width, h.height, map.components, request, image); !made.ok) return made;
        const size_t rowBytes = image->RowBytes();
        if (runs) {
            std::unique_ptr<uint8_t[]> indices(new (std::nothrow) uint8_t[static_cast<size_t>(h.width * h.height)]());
            if (!indices) return ReadResult::Refused("not enough memory for its pixels");
            if (!DecodeRuns(pixels, data + size, h.width, h.height, h.compression == kRle4, indices.get())) {
                image->pixels.reset();
                return ReadResult::Refused("incomplete: its run-length coded pixels end early");
            }
            for (int64_t y = 0; y < h.height; ++y) {
                MapRow(indices.get() + y * h.width, h.width, map, image->pixels.get() + static_cast<size_t>(y) * rowBytes);
            }
        } else {
            std::vector<uint8_t> indices(static_cast<size_t>(h.width));
            for (int64_t r = 0; r < h.height; ++r) {
                UnpackRow(pixels + r * stride, h.width, h.bits, indices.data());
                const int64_t y = h.topDown ? h.height - 1 - r : r;  // bottom-up in memory
                MapRow(indices.data(), h.width, map, image->pixels.get() + static_cast<size_t>(y) * rowBytes);
            }
        }
        return ReadResult::Done();
    }

    if (ReadResult made = AllocateImage(h.width, h.height, 3, request, image); !made.ok) return made;
    const size_t rowBytes = image->RowBytes();
    std::vector<uint8_t> alpha;
    if (h.hasAlpha) {
        try {
            alpha.resize(static_cast<size_t>(h.width * h.height));
        } catch (const std::bad_alloc&) {
            image->pixels.reset();
            return ReadResult::Refused("not enough memory for its alpha channel");
        }
    }
    for (int64_t r = 0; r < h.height; ++r) {
        const int64_t y = h.topDown ? h.height - 1 - r : r;
        DecodeDirectRow(pixels + r * stride, h.width, h, image->pixels.get() + static_cast<size_t>(y) * rowBytes,
                        h.hasAlpha ? alpha.data() + y * h.width : nullptr);
    }
    // An alpha channel of zeros is a writer's unused fourth byte: opaque.
    if (h.hasAlpha && std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 0; })) {
        uint8_t* p = image->pixels.get();
        for (size_t i = 0; i < alpha.size(); ++i) {
            p[3 * i] = Over(p[3 * i], alpha[i], request.background[2]);
            p[3 * i + 1] = Over(p[3 * i + 1], alpha[i], request.background[1]);
            p[3 * i + 2] = Over(p[3 * i + 2], alpha[i], request.background[0]);
        }
    }
    if (request.grayscale) ConvertToGrey(image);
    return ReadResult::Done();
}

}  // namespace tarnwell
