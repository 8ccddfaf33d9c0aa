// Metadata segments of an input (EXIF, ICC) carried into a coded JPEG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwell {

using MarkerSegments = std::vector<std::vector<uint8_t>>;

// The bytes `segments` add to a file.
size_t SegmentBytes(const MarkerSegments& segments);

// Puts `segments` (whole marker segments) into the JPEG file `file` right
// behind its JFIF APP0 segment, or behind SOI when it has none.
void InsertSegments(const MarkerSegments& segments, std::vector<uint8_t>* file);

}  // namespace tarnwell
