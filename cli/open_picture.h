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

// What --min-quality reads of a JPEG first: its pixels decoded at half its
// sides, a reduced copy from which the search predicts its first candidate;
// each candidate is then made from the file decoded at the scale its side
// asks for (`side`), and the file is read at its own size when the largest
// candidate fits.
struct ReducedRead {
    bool ask = false;                     // decode at a reduced scale where the reader can
    int32_t side = 0;                     // with ask: the scale --max-side of this side decodes at (0: half)
    int32_t ownWidth = 0, ownHeight = 0;  // when it did: the file's picture's sides, upright
};

// Whether OpenPicture leaves the sample of a picture of `header` to the
// caller for `needs`.
bool SamplesAside(Needs needs, const CliOptions& options, const BITMAPINFOHEADER& header);

// The picture of `input` ("-": read from `standardInput`, its first bytes
// first, so that a stream that is no picture is refused there), of any
// format the tool reads (image_reader.h), read as `options` ask and sampled
// at their sample percentage when `needs` asks for the rate curve; null when
// the file is refused or cannot be read, with the reason added to `report`
// (marked failed). What the file says of itself goes to `source` when given;
// `reduced`, when given, may ask for a reduced decode and tells whether it was.
std::unique_ptr<Picture> OpenPicture(const std::string& input, std::FILE* standardInput, Needs needs,
                                     const CliOptions& options, ConsoleDisplay& display, JobReport* report,
                                     SourceFacts* source = nullptr, ReducedRead* reduced = nullptr);

// False, with the reason added to `report`, when the picture's pixels lie
// in a mapped file that was cut shorter after it was opened: what was coded
// or measured from them is not the file's. Asked once the pixels are used;
// `consequence` ("; nothing written") ends the reason.
bool PixelsStillHeld(const Picture& picture, JobReport* report, const std::string& consequence = {});

// What the options ask of the readers.
ReadRequest ReadRequestFor(const CliOptions& options);

// The side of a square picture; none for another.
std::optional<int64_t> SideOf(const Picture& picture);

}  // namespace tarnwell::cli
