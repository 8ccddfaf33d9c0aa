/*
 * Serves pixels for a requested side from decodes of one JPEG, kept by scale. PixelsFor finds the
 * slot with ScaleFor, decodes when at_ is empty there and answers from at_; Holds checks the same
 * slot without decoding.
 */
#include "cli/scaled_decodes.h"

#include "cli/open_picture.h"
#include "picture/jpeg_reader.h"

namespace tarnwell::cli {

// The input string, display, report and first picture are referred to, not copied, so they must
// outlive this object. The options are a copy, so setting strip leaves the caller's alone.
ScaledDecodes::ScaledDecodes(const std::string& input, std::FILE* standardInput, const CliOptions& options,
                             ConsoleDisplay& display, JobReport* report, int32_t ownWidth, int32_t ownHeight,
                             const Picture& first)
    : input_(input), standardInput_(standardInput), options_(options), display_(display), report_(report),
      ownWidth_(ownWidth), ownHeight_(ownHeight) {
    options_.strip = true;
    at_[static_cast<size_t>(JpegScaleEighths(SizeRequest{.percent = 50}, ownWidth, ownHeight))] = &first;
}

size_t ScaledDecodes::ScaleFor(int32_t side) const {
    return static_cast<size_t>(JpegScaleEighths(SizeRequest{.maxSide = side}, ownWidth_, ownHeight_));
}

bool ScaledDecodes::Holds(int32_t side) const { return at_[ScaleFor(side)] != nullptr; }

const uint8_t* ScaledDecodes::PixelsFor(int32_t side, BITMAPINFOHEADER* header, std::string* why) {
    const size_t n = ScaleFor(side);
    if (at_[n] == nullptr) {
        // At the full scale the file is read whole, as --max-side reads it there.
        ReducedRead read{.ask = n < 8, .side = side};
        decodes_[n] = OpenPicture(input_, standardInput_, Needs::kPixels, options_, display_, report_, nullptr, &read);
        if (!decodes_[n]) {
            *why = "the file could not be read again at " + std::to_string(n) + "/8 of its sides";
            return nullptr;
        }
        // Set only after a successful decode, so a scale that failed stays empty and is tried
        // again on the next call.
        at_[n] = decodes_[n].get();
    }
    *header = at_[n]->infoHeader;
    return at_[n]->pixels.get();
}

}  // namespace tarnwell::cli
