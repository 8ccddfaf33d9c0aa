// The reader of WebP files through libwebp: lossy and lossless, with or
// without alpha (laid over the request's background), the first frame of an
// animation or the one the request names, as it shows once the frames
// before it are drawn. It keeps the ICC profile, EXIF and XMP for the output.
#pragma once

#include "files/byte_input.h"
#include "picture/decoded_image.h"

namespace tarnwell {

// Decodes the WebP file in `input`, read no further than the length its
// RIFF header gives. A file shorter than that, or whose data does not
// decode, is refused.
ReadResult ReadWebpImage(ByteInput& input, const ReadRequest& request, DecodedImage* image);

}  // namespace tarnwell
