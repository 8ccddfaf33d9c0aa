// libFuzzer target: the WebP reader, on its own seeds, checked as
// read_image_check.h says (a file and a stream of the same bytes give the
// same result). Inputs of other formats are passed by.
#include "tests/fuzz/read_image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (tarnwell::SniffImageFormat(data, size) != tarnwell::ImageFormat::kWebp) return 0;
    return CheckReading(data, size);
}
