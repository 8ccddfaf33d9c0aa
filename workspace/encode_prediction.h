// What the Encode dialog can offer a picture and what it tells before it
// writes: the ways the picture can be coded, the predicted size (and, by
// size, quality) of the file an encode would write, the Preview window's
// title, and the files dropped on the window while a dialog holds it.
// Pure functions, so the window code only moves texts into controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The file sizes a prediction gives for qualities 0..100 (101 values), or
// empty while there is none.
using PredictedSizes = std::vector<double>;

// By quality: "About 31.4 KBytes" (bytes / 1024 with one decimal); empty
// without a prediction or for a quality outside 0..100.
std::string QualityPredictionText(const PredictedSizes& predicted, int quality);

// By size: the quality an encode of `kbytes` would use and the predicted
// size at it, "Quality 62, about 24.8 KBytes". `splineQuality` is the
// quality the rate curve's spline gives for the target (-1 when there is
// none); with `exactFit` the quality is instead the highest whose predicted
// file is at most the target, and when even quality 0 is predicted larger
// the text says so. Empty without a prediction.
std::string SizePredictionText(const PredictedSizes& predicted, int kbytes, bool exactFit, int splineQuality);

// The highest quality whose predicted file is at most `kbytes` KBytes, or -1.
int PredictedQualityWithin(const PredictedSizes& predicted, int kbytes);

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
