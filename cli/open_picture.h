// Opening one input for a command: the file checked and loaded, or the
// reason it cannot be, in the tool's words, added to the input's report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "picture/decoded_image.h"
#include "picture/picture.h"

namespace tarnwell::cli {

class ConsoleDisplay;

// What a command needs of a picture besides its pixels.
enum class Needs {
    kPixels,     // coding by quality, the headers: no sample, no worker
    kRateCurve,  // a sample and, for grey pictures, the rate-curve worker
    // The search by max size: where it places its probes without a
    // prediction (SearchesWithoutPrediction), pixels only, the caller sampling the
    // picture aside (PredictionAside); otherwise as kRateCurve.
    kSizeSearch,
};

// Whether OpenPicture leaves the sample of a picture of `header` to the
// caller for `needs`.
bool SamplesAside(Needs needs, const CliOptions& options, const BITMAPINFOHEADER& header);

// The picture of `input` ("-": read from `standardInput`, its first bytes
// first, so that a stream that is no picture is refused there), of any
// format the tool reads (image_reader.h), read as `options` ask and sampled
// at their sample percentage when `needs` asks for the rate curve; null when
// the file is refused or cannot be read, with the reason added to `report`
// (marked failed). What the file says of itself goes to `source` when given.
std::unique_ptr<Picture> OpenPicture(const std::string& input, std::FILE* standardInput, Needs needs,
                                     const CliOptions& options, ConsoleDisplay& display, JobReport* report,
                                     SourceFacts* source = nullptr);

// What the options ask of the readers.
ReadRequest ReadRequestFor(const CliOptions& options);

// The side of a square picture; none for another.
std::optional<int64_t> SideOf(const Picture& picture);

}  // namespace tarnwell::cli
