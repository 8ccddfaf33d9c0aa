// The kinds of metadata segment a JPEG output carries, and the leaving out
// of some of them (--strip KIND,...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/decoded_image.h"

namespace tarnwell {

enum class MetadataKind { kExif, kXmp, kIcc, kComment, kOther };

// The body of an APP1 segment (behind its length) that holds XMP: the XMP
// namespace, or the extended XMP one, and a zero byte.
bool IsXmpBody(const uint8_t* body, size_t size);

// The kind of the whole marker segment `segment` (marker, length, body).
MetadataKind KindOfSegment(const std::vector<uint8_t>& segment);

// The JFIF density cjpeg gives a BMP of these pixels per metre: dots per
// cm, the metre's count divided by 100 and cut; none unless both are above 0.
Density BitmapDensity(int32_t xPelsPerMetre, int32_t yPelsPerMetre);

// The density of a PNG's pHYs chunk: per metre (`metres`) as dots per cm
// rounded, or else an aspect ratio; none when a value does not fit.
Density PngDensity(uint32_t x, uint32_t y, bool metres);

// The density of a TIFF's resolution of `x` and `y` in `unit` (TIFF's: 2
// inch, 3 cm, 1 none: an aspect ratio), rounded; none when a value does
// not fit.
Density TiffDensity(float x, float y, int unit);

// The whole marker segment `marker` (0xE1 for APP1, say) of `prefix` (its
// `prefixSize` bytes: a signature such as "Exif\0\0") and then `size` bytes
// of `body`; empty when that is too long for one segment.
std::vector<uint8_t> MarkerSegment(uint8_t marker, const char* prefix, size_t prefixSize, const uint8_t* body,
                                   size_t size);

// The APP1 segment that carries the XMP packet `xmp` as JPEG files carry
// it; empty when it is too long for one segment.
std::vector<uint8_t> XmpSegment(const std::string& xmp);
std::vector<uint8_t> XmpSegment(const uint8_t* xmp, size_t size);

// The APP1 segment of EXIF data (a TIFF structure, "Exif\0\0" before it in
// the segment; a body that already starts so keeps its own).
std::vector<uint8_t> ExifSegment(const uint8_t* exif, size_t size);

// APP2 segments that carry `profile` as ICC profiles are carried in JPEG
// files ("ICC_PROFILE", sequence number, count, then up to 65519 bytes).
std::vector<std::vector<uint8_t>> IccProfileSegments(const uint8_t* profile, size_t size);

// Why `segments` alone leave no room for a picture in `limit` bytes: their
// size, by kind, and the --strip kinds that would free enough of it
// ("its kept metadata alone is 70 212 bytes (exif 66 012, icc 4 200), not
// less than the limit of 65 536 bytes: --strip exif frees it"); empty when
// they leave room.
std::string MetadataOverLimit(const std::vector<std::vector<uint8_t>>& segments, int64_t limit);

// What --strip leaves out. `gps` and `thumbnail` are parts of the EXIF
// segment, which is rewritten without them.
struct StripKinds {
    bool exif = false, gps = false, xmp = false, icc = false, comment = false, thumbnail = false;
    bool Any() const { return exif || gps || xmp || icc || comment || thumbnail; }
};

// "exif,gps": the kinds named, comma-separated; false for an unknown name
// (`bad` holds it).
bool ParseStripKinds(const std::string& text, StripKinds* kinds, std::string* bad);

// The kinds' names as --strip takes them.
constexpr const char* kStripKindNames = "exif, gps, xmp, icc, comment, thumbnail";

}  // namespace tarnwell
