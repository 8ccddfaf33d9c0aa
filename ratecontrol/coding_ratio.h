// The predicted sizes of the default coding turned into those of another
// (optimized tables, progressive, other chroma sampling), measured on the
// picture's sample rather than assumed.
#pragma once

#include <vector>

#include "ratecontrol/jpeg_coding.h"

namespace tarnwell {

class Picture;

// `predicted` (101 sizes of the default coding's whole file, or empty) as
// sizes of `coding`'s: the sampled rectangles, laid side by side in one
// picture, are coded both ways at a few qualities, and each prediction's
// entropy-coded part is scaled by the ratio of the two at its quality
// (linearly between the qualities measured). Unchanged for the default
// coding, and empty when `predicted` is or the sample cannot be coded.
std::vector<double> ForCoding(const Picture& picture, const std::vector<double>& predicted, const JpegCoding& coding);

}  // namespace tarnwell
