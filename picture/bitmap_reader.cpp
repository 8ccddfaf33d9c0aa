#include "picture/bitmap_reader.h"

#include "picture/bitmap_layout.h"
#include "picture/bitmap_parsed_header.h"
#include "picture/metadata_segments.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tarnwell {

namespace {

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

// The colour masks of a 16 or 32-bit picture.
struct Masks {
    Mask red, green, blue, alpha;
    explicit Masks(const BitmapHeader& h)
        : red(Mask::Of(h.masks[0])), green(Mask::Of(h.masks[1])), blue(Mask::Of(h.masks[2])),
          alpha(Mask::Of(h.masks[3])) {}
};

std::vector<Color> ReadPalette(const uint8_t* data, const BitmapHeader& h) {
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
    // Indices from this one on lie past every entry the file holds: such a
    // pixel is refused. 256 when every byte is a colour (or its own grey).
    int entries = 256;
};

PaletteMap MakePaletteMap(const std::vector<Color>& palette, int bits, const ReadRequest& request) {
    PaletteMap map;
    const bool grey = std::all_of(palette.begin(), palette.end(),
                                  [](const Color& c) { return c.red == c.green && c.green == c.blue; });
    const bool indexAsGrey = request.paletteIndex && bits == 8;
    map.components = grey || request.grayscale || indexAsGrey ? 1 : 3;
    map.entries = indexAsGrey ? 256 : static_cast<int>(palette.size());
    for (int i = 0; i < 256; ++i) {
        // An index past the palette is refused when a pixel has it (map.entries).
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

// The first of `indices` that lies past the palette's entries; -1 when none does.
int IndexPastPalette(const uint8_t* indices, int64_t width, const PaletteMap& map) {
    if (map.entries >= 256) return -1;
    for (int64_t x = 0; x < width; ++x) {
        if (indices[x] >= map.entries) return indices[x];
    }
    return -1;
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

// The run-length coded pixels into the picture's bottom-up rows of
// `rowBytes`, each index through `map`; the rows must already hold entry 0
// where the coding leaves pixels out. False when the data ends before the
// end-of-picture code while pixels are still to come, or when a pixel takes
// an index past the palette (`*pastPalette`, otherwise -1).
bool DecodeRuns(const uint8_t* p, const uint8_t* end, int64_t width, int64_t height, bool fourBit,
                const PaletteMap& map, uint8_t* rows, size_t rowBytes, int* pastPalette) {
    int64_t x = 0, y = 0;
    *pastPalette = -1;
    auto put = [&](uint8_t v) {
        if (x < width && y < height && *pastPalette < 0) {
            if (v >= map.entries) *pastPalette = v;
            uint8_t* out = rows + static_cast<size_t>(y) * rowBytes;
            if (map.components == 1) {
                out[x] = map.bytes[v];
            } else {
                std::memcpy(out + 3 * x, &map.bytes[3 * size_t{v}], 3);
            }
        }
        ++x;
    };
    while (y < height) {
        if (*pastPalette >= 0 || end - p < 2) return false;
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
    return *pastPalette < 0;
}

uint8_t Over(uint8_t c, uint8_t a, uint8_t background) {
    return static_cast<uint8_t>((c * a + background * (255 - a) + 127) / 255);
}

// One stored row of 16, 24 or 32-bit pixels as blue, green, red; the alpha
// of each pixel into `alpha` when the picture has an alpha channel.
void DecodeDirectRow(const uint8_t* row, int64_t width, int bits, const Masks& m, uint8_t* out, uint8_t* alpha) {
    for (int64_t x = 0; x < width; ++x) {
        if (bits == 24) {
            std::memcpy(out + 3 * x, row + 3 * x, 3);
            continue;
        }
        const uint32_t v = bits == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
        out[3 * x] = m.blue.Extract(v);
        out[3 * x + 1] = m.green.Extract(v);
        out[3 * x + 2] = m.red.Extract(v);
        if (alpha != nullptr) alpha[x] = m.alpha.Extract(v);
    }
}

// The file's buffer as the picture's pixels: its rows moved to its front,
// their fill bytes dropped. Each row goes to a place no later than its own,
// and the rows go in order, so no row is overwritten before it is moved.
// A mapped file's rows are taken where they lie when they have no fill
// bytes, and copied once otherwise: moving them would copy every page.
ReadResult Adopt(const BitmapHeader& h, int64_t stride, int components, const ReadRequest& request,
                 OwnedBytes* file, DecodedImage* image) {
    if (ReadResult sized = CheckImageSize(h.width, h.height, components, request); !sized.ok) return sized;
    const size_t rowBytes = static_cast<size_t>(h.width * components);
    uint8_t* buffer = file->get();
    if (IsBorrowed(*file)) {
        if (static_cast<size_t>(stride) == rowBytes) {
            image->pixels = OwnedBytes(buffer + h.pixelOffset, file->get_deleter());
        } else if (ReadResult made = AllocateImage(h.width, h.height, components, request, image); !made.ok) {
            return made;
        } else {
            for (int64_t r = 0; r < h.height; ++r) {
                std::memcpy(image->pixels.get() + static_cast<size_t>(r) * rowBytes, buffer + h.pixelOffset + r * stride,
                            rowBytes);
            }
        }
        image->width = static_cast<int32_t>(h.width);
        image->height = static_cast<int32_t>(h.height);
        image->components = components;
        return ReadResult::Done();
    }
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

// Makes sure `input` holds the picture, reading a stream no further than it
// goes: its headers' file size, or where its pixels end behind a whole
// palette, whichever is further. The length of a stream is not known yet,
// so the bound comes from the headers alone.
void HoldPicture(ByteInput& input) {
    input.Holds(kHeadersBytes);
    const size_t first = static_cast<size_t>(std::min<uint64_t>(input.Known(), kHeadersBytes));
    const BitmapHeader h = ParseBitmapHeader(input.Start(), first, INT64_MAX);
    const uint64_t rows = static_cast<uint64_t>(std::min<int64_t>(h.height, kMaxImageSide));
    const bool counted = h.width > 0 && h.width <= kMaxImageSide;
    const uint64_t stride = counted ? static_cast<uint64_t>(BitmapRowStride(h.width, h.bits)) : 0;
    const bool runs = h.compression == kCompressionRle8 || h.compression == kCompressionRle4;
    const uint64_t pixels = runs ? h.info.biSizeImage : stride * rows;
    input.Holds(std::max<uint64_t>(h.file.bfSize, uint64_t{h.file.bfOffBits} + kColorTableBytes + pixels));
}

// A picture of 1, 4 or 8 bits a pixel, through its palette.
ReadResult ReadPalettePicture(const uint8_t* data, size_t size, const BitmapHeader& h, const ReadRequest& request,
                              OwnedBytes* file, DecodedImage* image) {
    const bool runs = h.compression == kCompressionRle8 || h.compression == kCompressionRle4;
    const uint8_t* pixels = data + h.pixelOffset;
    const PaletteMap map = MakePaletteMap(ReadPalette(data, h), h.bits, request);
    const bool asStored = file != nullptr && h.compression == kCompressionNone && !h.topDown;
    if (asStored && h.bits == 8 && IsIdentity(map)) return Adopt(h, h.stride, 1, request, file, image);
    if (ReadResult made = AllocateImage(h.width, h.height, map.components, request, image); !made.ok) return made;
    const size_t rowBytes = image->RowBytes();
    int pastPalette = -1;
    if (runs) {
        // Pixels the coding leaves out take entry 0; the runs are mapped
        // straight into the rows, with no buffer of indices the picture's size.
        const std::vector<uint8_t> zeros(static_cast<size_t>(h.width), 0);
        for (int64_t y = 0; y < h.height; ++y) {
            MapRow(zeros.data(), h.width, map, image->pixels.get() + static_cast<size_t>(y) * rowBytes);
        }
        if (!DecodeRuns(pixels, data + size, h.width, h.height, h.compression == kCompressionRle4, map,
                        image->pixels.get(), rowBytes, &pastPalette) &&
            pastPalette < 0) {
            image->pixels.reset();
            return ReadResult::Refused(ReadFault::kBmpRunsCut);
        }
    } else {
        std::vector<uint8_t> indices(static_cast<size_t>(h.width));
        for (int64_t r = 0; r < h.height && pastPalette < 0; ++r) {
            UnpackRow(pixels + r * h.stride, h.width, h.bits, indices.data());
            pastPalette = IndexPastPalette(indices.data(), h.width, map);
            const int64_t y = h.topDown ? h.height - 1 - r : r;  // bottom-up in memory
            MapRow(indices.data(), h.width, map, image->pixels.get() + static_cast<size_t>(y) * rowBytes);
        }
    }
    if (pastPalette >= 0) {
        image->pixels.reset();
        return ReadResult::Refused(ReadFault::kBmpIndexPastPalette, {pastPalette, map.entries});
    }
    return ReadResult::Done();
}

// A picture of 16, 24 or 32 bits a pixel.
ReadResult ReadDirectPicture(const uint8_t* data, const BitmapHeader& h, const ReadRequest& request,
                             DecodedImage* image) {
    const uint8_t* pixels = data + h.pixelOffset;
    if (ReadResult made = AllocateImage(h.width, h.height, 3, request, image); !made.ok) return made;
    const size_t rowBytes = image->RowBytes();
    const Masks masks(h);
    const bool hasAlpha = h.masks[3] != 0;
    std::vector<uint8_t> alpha;
    if (hasAlpha) {
        try {
            alpha.resize(static_cast<size_t>(h.width * h.height));
        } catch (const std::bad_alloc&) {
            image->pixels.reset();
            return ReadResult::Refused(ReadFault::kBmpAlphaMemory);
        }
    }
    for (int64_t r = 0; r < h.height; ++r) {
        const int64_t y = h.topDown ? h.height - 1 - r : r;
        uint8_t* out = image->pixels.get() + static_cast<size_t>(y) * rowBytes;
        DecodeDirectRow(pixels + r * h.stride, h.width, h.bits, masks, out, hasAlpha ? alpha.data() + y * h.width : nullptr);
    }
    // An alpha channel of zeros is a writer's unused fourth byte: opaque.
    if (hasAlpha && std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 0; })) {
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

}  // namespace

ReadResult ReadBitmapImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                           OwnedBytes* file) {
    ByteInput input(data, size, file);
    return ReadBitmapImage(input, request, image);
}

ReadResult ReadBitmapImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    HoldPicture(input);
    const uint8_t* data = input.Start();
    const size_t size = static_cast<size_t>(input.Known());
    OwnedBytes* file = input.Owner();
    const BitmapHeader h = ParseBitmapHeader(data, size, static_cast<int64_t>(size));
    if (!h.refusal.empty()) return ReadResult{false, h.refusal, h.fault};
    if (request.keepMetadata) image->density = BitmapDensity(h.info.biXPelsPerMeter, h.info.biYPelsPerMeter);
    const bool runs = h.compression == kCompressionRle8 || h.compression == kCompressionRle4;
    // Sides past JPEG's are refused before any size is worked out from them.
    if (h.width > kMaxImageSide || h.height > kMaxImageSide) return CheckImageSize(h.width, h.height, 1, request);
    if (!runs && h.pixelsHeld / h.stride < h.height) {
        return ReadResult::Refused(ReadFault::kIncomplete, {h.pixelsHeld, h.stride * h.height});
    }
    ReadResult read;
    if (h.bits <= 8) {
        read = ReadPalettePicture(data, size, h, request, file, image);
    } else if (file != nullptr && h.compression == kCompressionNone && !h.topDown && h.bits == 24 &&
               !request.grayscale) {
        read = Adopt(h, h.stride, 3, request, file, image);
    } else {
        read = ReadDirectPicture(data, h, request, image);
    }
    image->source.bitCount = h.bits;
    if (input.IsStream()) {
        // A stream is held a little past the picture (HoldPicture): its file
        // ends where its headers say, or where its pixels do.
        const int64_t pixels = runs ? int64_t{h.info.biSizeImage} : h.stride * h.height;
        image->source.fileBytes = std::min<int64_t>(static_cast<int64_t>(size),
                                                    std::max<int64_t>(h.file.bfSize, h.pixelOffset + pixels));
    }
    const bool plainRows = h.compression == kCompressionNone || h.compression == kCompressionBitFields ||
                           h.compression == kCompressionAlphaBitFields;
    if (plainRows && h.bits >= 8) image->source.bitmapFileSize = h.bits / 8 * h.width * h.height + kHeadersBytes;
    return read;
}

}  // namespace tarnwell
