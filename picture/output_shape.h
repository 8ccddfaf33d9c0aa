// What the tool does to a picture between reading and coding: turned
// upright, brought to the size asked for, and its metadata left out by
// kind or mended to match (orientation 1, new pixel dimensions, no stale
// thumbnail).
#pragma once

#include "picture/decoded_image.h"
#include "picture/metadata_segments.h"
#include "picture/resample.h"

namespace tarnwell {

struct OutputShape {
    SizeRequest size;         // --max-side, --resize, --scale, --upscale
    bool autoOrient = false;  // --auto-orient
    bool stripAll = false;    // --strip alone: the reader kept no metadata
    StripKinds strip;         // --strip KIND,...
    // A JPEG decoded at a reduced scale (ReadRequest::size) kept at the sides
    // the reader gave it, turned upright: a reduced copy of the picture.
    bool asDecoded = false;
};

// Shapes `image` as `shape` asks. The pixels are turned upright when asked,
// and also whenever the orientation tag would otherwise be lost or wrong:
// with every piece of metadata or the EXIF left out, and when the picture
// is resized. False with `why` when memory runs out; what could not be
// mended (an EXIF segment libexif cannot rewrite) is left out with a
// warning in the image's warnings.
// `own`, when given, gets the sides of the file's picture upright, before
// any scaling.
bool ShapeImage(const OutputShape& shape, DecodedImage* image, std::string* why, Sides* own = nullptr);

// Mends the EXIF segment among `segments` for a picture that was shrunk to
// `width` x `height` after it was shaped: the new sides, no thumbnail. What
// libexif cannot rewrite is left out, with a warning in `warnings`.
void MendForSides(std::vector<std::vector<uint8_t>>* segments, int32_t width, int32_t height,
                  std::vector<std::string>* warnings);

}  // namespace tarnwell
