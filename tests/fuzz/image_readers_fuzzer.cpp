// libFuzzer target: any bytes as a picture for the tool's readers (BMP of
// every kind, PNG, JPEG, PGM/PPM, TIFF, WebP, GIF), checked as
// read_image_check.h says.
#include "tests/fuzz/read_image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return CheckReading(data, size); }
