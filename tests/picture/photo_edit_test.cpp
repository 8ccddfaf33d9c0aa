// The turning of pixels and the rewriting of EXIF segments, on fixtures
// small enough to write out by hand: a 3 x 2 picture whose upright form
// for each EXIF orientation is spelled out from the orientation's
// definition (where the stored first row and column go), and an EXIF
// segment whose directories the test reads back with a TIFF walk of its
// own. Portable, so the 32-bit Windows build runs them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/exif_edit.h"
#include "picture/orientation.h"

namespace tarnwell {
namespace {

using Bytes = std::vector<uint8_t>;

// A grey picture from its rows top to bottom (DecodedImage keeps them bottom-up).
DecodedImage Grey(const std::vector<std::string>& rows) {
    DecodedImage image;
    image.width = static_cast<int32_t>(rows[0].size());
    image.height = static_cast<int32_t>(rows.size());
    image.components = 1;
    image.pixels.reset(new uint8_t[rows.size() * rows[0].size()]);
    for (int32_t y = 0; y < image.height; ++y) std::memcpy(image.TopRow(y), rows[static_cast<size_t>(y)].data(), rows[0].size());
    return image;
}

std::vector<std::string> Rows(const DecodedImage& image) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        rows.emplace_back(reinterpret_cast<const char*>(image.TopRow(y)), static_cast<size_t>(image.width));
    }
    return rows;
}

TEST(OrientImage, EachOrientationComesOutUpright) {
    // Stored: "abc" over "def". Each row is what a viewer shows once the
    // orientation is applied.
    const std::vector<std::string> stored = {"abc", "def"};
    const std::map<int, std::vector<std::string>> upright = {
        {1, {"abc", "def"}},
        {2, {"cba", "fed"}},        // mirrored left to right
        {3, {"fed", "cba"}},        // half a turn
        {4, {"def", "abc"}},        // mirrored top to bottom
        {5, {"ad", "be", "cf"}},    // transposed: the first row becomes the left column
        {6, {"da", "eb", "fc"}},    // a quarter clockwise: the first row becomes the right column
        {7, {"fc", "eb", "da"}},    // transversed
        {8, {"cf", "be", "ad"}},    // a quarter counter-clockwise: the first row the left column, read upwards
        {0, {"abc", "def"}},        // none: as stored
        {9, {"abc", "def"}},        // out of range: as stored
    };
    for (const auto& [orientation, expected] : upright) {
        SCOPED_TRACE(orientation);
        DecodedImage image = Grey(stored);
        ASSERT_TRUE(OrientImage(&image, orientation));
        EXPECT_EQ(Rows(image), expected);
        EXPECT_EQ(SwapsSides(orientation), orientation >= 5 && orientation <= 8);
    }
    // Colour: the three bytes of a pixel move together.
    DecodedImage colour;
    colour.width = 2;
    colour.height = 1;
    colour.components = 3;
    colour.pixels.reset(new uint8_t[6]{1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(OrientImage(&colour, 6));
    ASSERT_EQ(colour.width, 1);
    ASSERT_EQ(colour.height, 2);
    EXPECT_EQ(Bytes(colour.TopRow(0), colour.TopRow(0) + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(colour.TopRow(1), colour.TopRow(1) + 3), (Bytes{4, 5, 6}));
}

// A little-endian EXIF segment: IFD0 (orientation, EXIF and GPS pointers),
// the EXIF directory (PixelX/YDimension, SHORT), the GPS directory (its
// version), IFD1 with a 4-byte "thumbnail".
Bytes ExifFixture(uint16_t orientation) {
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&t](uint32_t v) { t.insert(t.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    put16(3);  // IFD0 at 8
    entry(0x0112, 3, 1, orientation);
    entry(0x8769, 4, 1, 50);
    entry(0x8825, 4, 1, 80);
    put32(98);
    put16(2);  // EXIF at 50
    entry(0xA002, 3, 1, 640);
    entry(0xA003, 3, 1, 480);
    put32(0);
    put16(1);  // GPS at 80
    entry(0x0000, 1, 4, 0x00000302);
    put32(0);
    put16(2);  // IFD1 at 98, its thumbnail at 128
    entry(0x0201, 4, 1, 128);
    entry(0x0202, 4, 1, 4);
    put32(0);
    t.insert(t.end(), {0xFF, 0xD8, 0xFF, 0xD9});
    // Laid into a vector of its full size: GCC 12 warns falsely (-Warray-bounds)
    // about inserting behind a vector made from a list.
    const uint8_t head[10] = {0xFF, 0xE1, static_cast<uint8_t>((t.size() + 8) >> 8),
                              static_cast<uint8_t>((t.size() + 8) & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
    Bytes s(sizeof head + t.size());
    std::copy(head, head + sizeof head, s.begin());
    std::copy(t.begin(), t.end(), s.begin() + sizeof head);
    return s;
}

// The test's own walk of a segment's TIFF: every directory's tags with the
// first 16 bits of their value, keyed "IFD0", "EXIF", "GPS", "IFD1".
std::map<std::string, std::map<uint16_t, uint32_t>> Directories(const Bytes& segment) {
    const uint8_t* t = segment.data() + 10;
    const size_t n = segment.size() - 10;
    const bool little = t[0] == 'I';
    const auto u16 = [&](size_t at) -> uint32_t {
        return at + 2 > n ? 0 : little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1];
    };
    const auto u32 = [&](size_t at) -> uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    std::map<std::string, std::map<uint16_t, uint32_t>> out;
    std::map<std::string, uint32_t> pending = {{"IFD0", u32(4)}};
    while (!pending.empty()) {
        const auto [name, at] = *pending.begin();
        pending.erase(pending.begin());
        if (at == 0 || at + 2 > n || out.count(name)) continue;
        auto& tags = out[name];
        const uint32_t count = u16(at);
        for (uint32_t k = 0; k < count; ++k) {
            const size_t e = at + 2 + 12 * k;
            const uint16_t tag = static_cast<uint16_t>(u16(e));
            const uint32_t type = u16(e + 2);
            tags[tag] = type == 4 ? u32(e + 8) : u16(e + 8);
            if (name == "IFD0" && tag == 0x8769) pending["EXIF"] = u32(e + 8);
            if (name == "IFD0" && tag == 0x8825) pending["GPS"] = u32(e + 8);
        }
        if (name == "IFD0") pending["IFD1"] = u32(at + 2 + 12 * count);
    }
    return out;
}

TEST(EditExifSegment, ChangesOnlyWhatIsAsked) {
    const Bytes original = ExifFixture(6);
    ASSERT_EQ(Directories(original)["IFD0"][0x0112], 6u);
    EXPECT_EQ(ExifOrientation(original), 6);
    EXPECT_EQ(ExifOrientation(ExifFixture(9)), 0);  // out of range: none
    EXPECT_EQ(ExifOrientation(Bytes{0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0}), 0);

    struct Case {
        ExifChanges changes;
        uint32_t orientation, width, height;
        bool gps, thumbnail;
    } cases[] = {
        {{.upright = true}, 1, 640, 480, true, true},
        {{.dropGps = true}, 6, 640, 480, false, true},
        {{.dropThumbnail = true}, 6, 640, 480, true, false},
        {{.upright = true, .dropThumbnail = true, .width = 480, .height = 640}, 1, 480, 640, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.width << " " << c.gps << c.thumbnail);
        const std::optional<Bytes> edited = EditExifSegment(original, c.changes);
        ASSERT_TRUE(edited.has_value());
        ASSERT_EQ(size_t{(*edited)[2]} << 8 | (*edited)[3], edited->size() - 2);
        auto d = Directories(*edited);
        EXPECT_EQ(d["IFD0"][0x0112], c.orientation);
        EXPECT_EQ(d["EXIF"][0xA002], c.width);
        EXPECT_EQ(d["EXIF"][0xA003], c.height);
        EXPECT_EQ(d["IFD0"].count(0x8825) == 1 && d["GPS"].count(0x0000) == 1, c.gps);
        EXPECT_EQ(d.count("IFD1") == 1 && d["IFD1"].count(0x0201) == 1, c.thumbnail);
        if (c.thumbnail) {  // the thumbnail's bytes where IFD1 says
            const uint32_t at = d["IFD1"][0x0201];
            ASSERT_LE(10 + at + 4, edited->size());
            EXPECT_EQ(Bytes(edited->begin() + 10 + at, edited->begin() + 10 + at + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
        }
    }
}

}  // namespace
}  // namespace tarnwell
