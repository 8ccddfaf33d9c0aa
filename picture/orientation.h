// The pixels of a picture turned and flipped upright as its EXIF
// orientation says.
#pragma once

#include "picture/decoded_image.h"

namespace tarnwell {

// True for the orientations that swap the sides (5 to 8: the picture is
// turned a quarter).
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns and flips `image` from `orientation` (1 to 8, as EXIF numbers them:
// where the stored picture's first row and column go) to upright. Nothing
// changes for 1 or a value out of range; false when memory runs out.
bool OrientImage(DecodedImage* image, int orientation);

}  // namespace tarnwell
