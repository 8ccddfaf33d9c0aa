// The shared corpus of real photographs in ../shared/corpus beside the clone.
#pragma once

#include <string>

namespace tarnwell::test {

// The path of corpus picture `name`, e.g. "camera_512_g8.bmp" (under Wine on
// drive Z:). A missing picture is reported as a test failure that names the
// folder looked in.
std::string CorpusFile(const std::string& name);

}  // namespace tarnwell::test
