// How planning or coding an encode turned out: one status for the size
// search, the plan and the coded file alike.
#pragma once

namespace tarnwell {

enum class EncodeStatus {
    kOk,        // a quality was chosen (and, when coded, its file is there)
    kNoneFits,  // a file that must fit a size: even quality 0 is larger
    kFailed,    // the picture cannot be coded (or counted) at some quality
};

}  // namespace tarnwell
