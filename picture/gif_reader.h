// The reader of GIF files through giflib: the first frame, or the frame the
// request names, as it shows after the frames before it (each laid on the
// picture as its disposal says); interlaced or not; transparency over the
// request's background.
#pragma once

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

// Decodes the request's frame of the GIF file in `input`, read no further
// than that frame's end. A picture of grey colours only comes out grey. Cut
// or damaged data, and a frame larger than the picture, are refused.
ReadResult ReadGifImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
