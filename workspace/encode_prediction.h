// What the Encode dialog can offer a picture and what it tells before it
// writes: the ways the picture can be coded, the predicted size (and, by
// size, quality) of the file an encode would write, the Preview window's
// title, and the files dropped on the window while a dialog holds it.
// Pure functions, so the window code only moves texts into controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ratecontrol/encode_plan.h"

namespace tarnwell {

// The ways a picture of `bitCount` bits can be encoded. Only 8- and 24-bit
// pictures can be coded at all; by size through the rate curve's spline is
// for 8-bit pictures, and the exact fit ("Never larger than this size") for
// every picture that can be coded.
struct EncodeMethods {
    bool codable = false;   // by quality, and anything at all
    bool bySize = false;    // by size, with the box as it is now
    bool exactFit = false;  // the box may be checked with effect
};
EncodeMethods MethodsFor(int bitCount, bool neverLargerThanSize);

// The prediction line for `ask` as planned: by quality "About 31.4 KBytes"
// (bytes / 1024 with one decimal); by size and by max size the plan's
// quality and its size, "Quality 62, about 24.8 KBytes", and by max size,
// when no quality fits, the size of quality 0 ("Even quality 0 is about 1.3
// KBytes"). Empty without a size or, by size, without a quality.
std::string PredictionText(const EncodeAsk& ask, const EncodePlan& plan);

// The Preview window's title: "Preview - quality 75, 31 204 bytes".
std::string PreviewTitle(int quality, int64_t bytes);

// Files dropped on the main window while it cannot take them (a modal
// dialog, a message box or the splash is up): held in order and opened
// when the window is free again, so that no picture opens, and the current
// one never changes, under a dialog.
class HeldDrops {
public:
    // The files to open now: all of them when the window is free (after any
    // held earlier, which come first), none when it is busy (they are held).
    std::vector<std::string> Offer(std::vector<std::string> files, bool windowBusy);
    // The held files, in the order they were dropped; none remain held.
    std::vector<std::string> Release();
    bool empty() const { return held_.empty(); }

private:
    std::vector<std::string> held_;
};

}  // namespace tarnwell
