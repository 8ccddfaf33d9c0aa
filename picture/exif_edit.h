// The EXIF segment of a JPEG file read and rewritten through libexif: its
// orientation, and the segment with the orientation upright, without its
// GPS data or its thumbnail, or with the picture's new pixel dimensions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwell {

// The orientation (1 to 8) that the whole APP1 segment `segment` (marker,
// length, "Exif\0\0", TIFF structure) gives; 0 when it gives none or
// cannot be read.
int ExifOrientation(const std::vector<uint8_t>& segment);

// What a rewrite changes.
struct ExifChanges {
    bool upright = false;        // orientation written as 1 (when there is one)
    bool dropGps = false;        // the GPS directory left out, every other tag kept
    bool dropThumbnail = false;  // the thumbnail and its directory left out
    int32_t width = 0, height = 0;  // new pixel dimensions (both > 0), where the EXIF has them
};

// `segment` rewritten as `changes` say, its offsets laid out anew; none when
// it cannot be read or the result does not fit in one segment.
std::optional<std::vector<uint8_t>> EditExifSegment(const std::vector<uint8_t>& segment, const ExifChanges& changes);

}  // namespace tarnwell
