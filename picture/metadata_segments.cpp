/*
 * Sorts JPEG marker segments by kind, builds new ones from raw metadata, and turns the resolutions
 * of other formats into a density. The XMP, EXIF and ICC builders all go through MarkerSegment,
 * which writes the marker and length and answers an oversized body with an empty vector.
 * KindOfSegment reads whole segments back by marker and signature, and MetadataOverLimit relies on
 * it to add up sizes by kind. No state is kept between calls.
 */
#include "picture/metadata_segments.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "files/grouped_digits.h"

namespace tarnwell {

namespace {

bool BodyStartsWith(const uint8_t* body, size_t size, const char* text, size_t n) {
    return size >= n && std::memcmp(body, text, n) == 0;
}

}  // namespace

bool IsXmpBody(const uint8_t* body, size_t size) {
    static const char kXmp[] = "http://ns.adobe.com/xap/1.0/";
    static const char kExtended[] = "http://ns.adobe.com/xmp/extension/";
    // sizeof counts the terminating zero, so that byte has to match as well.
    return BodyStartsWith(body, size, kXmp, sizeof kXmp) || BodyStartsWith(body, size, kExtended, sizeof kExtended);
}

MetadataKind KindOfSegment(const std::vector<uint8_t>& segment) {
    // Four bytes are the marker and the length; without this check the subtraction below would
    // wrap round.
    if (segment.size() < 4 || segment[0] != 0xFF) return MetadataKind::kOther;
    const uint8_t* body = segment.data() + 4;
    const size_t size = segment.size() - 4;
    if (segment[1] == 0xE1 && BodyStartsWith(body, size, "Exif\0\0", 6)) return MetadataKind::kExif;
    // EXIF and XMP share the marker 0xE1, so only the signature tells them apart.
    if (segment[1] == 0xE1 && IsXmpBody(body, size)) return MetadataKind::kXmp;
    if (segment[1] == 0xE2 && BodyStartsWith(body, size, "ICC_PROFILE\0", 12)) return MetadataKind::kIcc;
    if (segment[1] == 0xFE) return MetadataKind::kComment;
    return MetadataKind::kOther;
}

Density BitmapDensity(int32_t xPelsPerMetre, int32_t yPelsPerMetre) {
    Density d;
    if (xPelsPerMetre <= 0 || yPelsPerMetre <= 0) return d;
    d.given = true;
    d.unit = 2;
    // Cut, where PngDensity rounds: 3780 per metre gives 37 here and 38 there.
    d.x = static_cast<uint16_t>(xPelsPerMetre / 100);
    d.y = static_cast<uint16_t>(yPelsPerMetre / 100);
    return d;
}

Density PngDensity(uint32_t x, uint32_t y, bool metres) {
    Density d;
    // A sum that wraps past 32 bits ends up below 50, so it divides to 0 and is refused below.
    const uint32_t dx = metres ? (x + 50) / 100 : x, dy = metres ? (y + 50) / 100 : y;
    if (dx == 0 || dy == 0 || dx > 0xFFFF || dy > 0xFFFF) return d;
    d.given = true;
    d.unit = metres ? 2 : 0;
    d.x = static_cast<uint16_t>(dx);
    d.y = static_cast<uint16_t>(dy);
    return d;
}

Density TiffDensity(float x, float y, int unit) {
    Density d;
    // Written as a negated conjunction so that a NaN, which fails every comparison, is refused
    // too. The upper bound keeps x + 0.5 below 65536, within 16 bits.
    if (!(x >= 0.5f && y >= 0.5f && x < 65535.5f && y < 65535.5f) || unit < 1 || unit > 3) return d;
    d.given = true;
    d.unit = static_cast<uint8_t>(unit == 2 ? 1 : unit == 3 ? 2 : 0);
    d.x = static_cast<uint16_t>(x + 0.5f);
    d.y = static_cast<uint16_t>(y + 0.5f);
    return d;
}

std::vector<uint8_t> MarkerSegment(uint8_t marker, const char* prefix, size_t prefixSize, const uint8_t* body,
                                   size_t size) {
    // The length counts its own two bytes but not the marker's, so the whole segment is length + 2
    // bytes.
    const size_t length = 2 + prefixSize + size;
    if (length > 0xFFFF) return {};
    std::vector<uint8_t> segment{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), prefix, prefix + prefixSize);
    segment.insert(segment.end(), body, body + size);
    return segment;
}

std::vector<uint8_t> XmpSegment(const uint8_t* xmp, size_t size) {
    static const char kXmp[] = "http://ns.adobe.com/xap/1.0/";  // with its terminating zero
    if (size == 0) return {};
    return MarkerSegment(0xE1, kXmp, sizeof kXmp, xmp, size);
}

std::vector<uint8_t> XmpSegment(const std::string& xmp) {
    return XmpSegment(reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size());
}

std::vector<uint8_t> ExifSegment(const uint8_t* exif, size_t size) {
    // Skips a signature the data already has, since MarkerSegment puts one in front again.
    if (size >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0) exif += 6, size -= 6;
    return MarkerSegment(0xE1, "Exif\0\0", 6, exif, size);
}

std::vector<std::vector<uint8_t>> IccProfileSegments(const uint8_t* profile, size_t size) {
    constexpr size_t kChunk = 65519;  // 65535 less the length, the signature, the two counts
    std::vector<std::vector<uint8_t>> segments;
    // Rounded up: 65520 bytes make two segments, of 65519 bytes and 1 byte.
    const size_t count = (size + kChunk - 1) / kChunk;
    // The number and the count are one byte each, which caps a profile at 255 segments.
    if (size == 0 || count > 255) return segments;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = std::min(kChunk, size - i * kChunk);
        // The signature with its terminating zero, the segment's number and the count.
        const char signature[14] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                                    static_cast<char>(i + 1), static_cast<char>(count)};
        segments.push_back(MarkerSegment(0xE2, signature, sizeof signature, profile + i * kChunk, n));
    }
    return segments;
}

std::string MetadataOverLimit(const std::vector<std::vector<uint8_t>>& segments, int64_t limit) {
    int64_t total = 0;
    for (const std::vector<uint8_t>& s : segments) total += static_cast<int64_t>(s.size());
    // A total equal to the limit is already too much, as the picture needs bytes of its own.
    if (total < limit) return {};
    // The bytes of each kind, in the order --strip names them.
    const std::pair<MetadataKind, const char*> kinds[] = {{MetadataKind::kExif, "exif"}, {MetadataKind::kXmp, "xmp"},
                                                          {MetadataKind::kIcc, "icc"}, {MetadataKind::kComment, "comment"}};
    std::vector<std::pair<int64_t, const char*>> sizes;
    for (const auto& [kind, name] : kinds) {
        int64_t n = 0;
        // Segments of kind kOther count in the total but are not listed, having no --strip name.
        for (const std::vector<uint8_t>& s : segments) n += KindOfSegment(s) == kind ? static_cast<int64_t>(s.size()) : 0;
        if (n > 0) sizes.emplace_back(n, name);
    }
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about chains of operator+.
    std::string listed;
    for (const auto& [n, name] : sizes) {
        if (!listed.empty()) listed += ", ";
        listed += name;
        listed += ' ';
        listed += GroupedDigits(n);
    }
    // The largest kinds first, until what is left leaves room.
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string freeing;
    int64_t left = total;
    for (const auto& [n, name] : sizes) {
        // With 66012 bytes of exif, 4200 of icc and a limit of 65536, taking off exif leaves 4200,
        // so icc is not named.
        if (left < limit) break;
        left -= n;
        if (!freeing.empty()) freeing += ',';
        freeing += name;
    }
    std::string why = "its kept metadata alone is ";
    why += GroupedDigits(total);
    why += " bytes (";
    why += listed;
    why += "), not less than the limit of ";
    why += GroupedDigits(limit);
    why += " bytes: --strip ";
    why += freeing;
    why += " frees it";
    return why;
}

// Flags are only ever set, never cleared, and those set before an unknown name stay set when it
// returns false.
bool ParseStripKinds(const std::string& text, StripKinds* kinds, std::string* bad) {
    size_t start = 0;
    // `<=` lets an empty name after a final comma be looked up and refused; after the last name,
    // start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t stop = text.find(',', start);
        if (stop == std::string::npos) stop = text.size();
        const std::string name = text.substr(start, stop - start);
        if (name == "exif") kinds->exif = true;
        else if (name == "gps") kinds->gps = true;
        else if (name == "xmp") kinds->xmp = true;
        else if (name == "icc") kinds->icc = true;
        else if (name == "comment") kinds->comment = true;
        else if (name == "thumbnail") kinds->thumbnail = true;
        else {
            *bad = name;
            return false;
        }
        start = stop + 1;
    }
    return true;
}

}  // namespace tarnwell
