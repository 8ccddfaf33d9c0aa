// Opening one input for a command: the open-time check, loading, and the
// messages that go into the input's report when either fails.
#pragma once

#include <memory>
#include <string>

#include "cli/batch.h"
#include "picture/picture.h"

namespace tarnwell::cli {

class ConsoleDisplay;

// What a command needs of a picture besides its pixels.
enum class Needs {
    kPixels,     // coding by quality, the headers: no sample, no worker
    kRateCurve,  // a sample and, for 8-bit pictures, the rate-curve worker
};

// The picture at `path`, sampled at `samplePercent` when `needs` asks for the
// rate curve; null when the file is refused or cannot be read, with the
// reason added to `report` (marked failed).
std::unique_ptr<Picture> OpenPicture(const std::string& path, Needs needs, int samplePercent, ConsoleDisplay& display,
                                     JobReport* report);

// Marks `report` failed with one line of text for stderr.
void Fail(JobReport* report, const std::string& text);

// {"path": ..., "error": ...} for an input that failed.
std::string ErrorJson(const std::string& input, const JobReport& report);

// Side and pixel count of a square picture.
int64_t PixelCount(const Picture& picture);

}  // namespace tarnwell::cli
