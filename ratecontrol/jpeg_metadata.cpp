/*
 * Splices marker segments into a finished JPEG held in memory; the overload with a density first
 * patches the JFIF header in place, then hands over to the plain one.
 */
#include "ratecontrol/jpeg_metadata.h"

#include <cstring>

namespace tarnwell {

size_t SegmentBytes(const MarkerSegments& segments) {
    size_t n = 0;
    for (const std::vector<uint8_t>& s : segments) n += s.size();
    return n;
}

void InsertSegments(const MarkerSegments& segments, std::vector<uint8_t>* file) {
    if (segments.empty() || file->size() < 4) return;
    size_t at = 2;  // past SOI
    const std::vector<uint8_t>& f = *file;
    // The big-endian length at bytes 4 and 5 counts itself but not the marker, so a usual APP0 of
    // length 16 ends at 4 + 16 = 20.
    if (f.size() >= 6 && f[2] == 0xFF && f[3] == 0xE0) at = 4 + (size_t{f[4]} << 8 | f[5]);
    std::vector<uint8_t> joined;
    joined.reserve(f.size() + SegmentBytes(segments));
    joined.insert(joined.end(), f.begin(), f.begin() + static_cast<std::ptrdiff_t>(at));
    for (const std::vector<uint8_t>& s : segments) joined.insert(joined.end(), s.begin(), s.end());
    joined.insert(joined.end(), f.begin() + static_cast<std::ptrdiff_t>(at), f.end());
    // `f` refers to `*file`, so the old bytes must stay in place until both halves are copied.
    file->swap(joined);
}

void InsertSegments(const MarkerSegments& segments, const Density& density, std::vector<uint8_t>* file) {
    std::vector<uint8_t>& f = *file;
    const bool jfif = f.size() >= 20 && f[2] == 0xFF && f[3] == 0xE0 && std::memcmp(f.data() + 6, "JFIF\0", 5) == 0;
    if (density.given && jfif) {
        f[13] = density.unit;
        // High byte first: a density of 300 is stored as 1, 44.
        f[14] = static_cast<uint8_t>(density.x >> 8);
        f[15] = static_cast<uint8_t>(density.x & 0xFF);
        f[16] = static_cast<uint8_t>(density.y >> 8);
        f[17] = static_cast<uint8_t>(density.y & 0xFF);
    }
    // With no segments this returns at once, and the density written above still stands.
    InsertSegments(segments, file);
}

}  // namespace tarnwell
