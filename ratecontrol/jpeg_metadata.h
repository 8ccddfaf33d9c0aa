// Metadata segments of an input (EXIF, XMP, ICC, comments) and its resolution
// carried into a coded JPEG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/decoded_image.h"

namespace tarnwell {

using MarkerSegments = std::vector<std::vector<uint8_t>>;

// The bytes `segments` add to a file.
size_t SegmentBytes(const MarkerSegments& segments);

// Puts `segments` (whole marker segments) into the JPEG file `file` right
// behind its JFIF APP0 segment, or behind SOI when it has none.
void InsertSegments(const MarkerSegments& segments, std::vector<uint8_t>* file);

// The same, and `density` (when given) written into the file's JFIF header
// (its unit and densities, bytes 13 to 17), as cjpeg writes an input's
// resolution. The file's size does not change with it.
void InsertSegments(const MarkerSegments& segments, const Density& density, std::vector<uint8_t>* file);

}  // namespace tarnwell
