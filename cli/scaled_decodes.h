// The candidates of --min-quality on a JPEG file, each made from the file
// decoded as --max-side of its side decodes it: at the decoder's smallest
// scale that is still large enough, each decode kept for every candidate
// that shares its scale.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "picture/picture.h"
#include "ratecontrol/shrink_to_fit.h"

namespace tarnwell::cli {

class ConsoleDisplay;

class ScaledDecodes : public ShrinkSource {
public:
    // The file `input` whose picture upright is `ownWidth` x `ownHeight`;
    // `first`, its decode for half its sides, serves the candidates of its
    // scale (not owned). Readings that fail are reported to `report`; the
    // others keep no metadata, which the first reading has.
    ScaledDecodes(const std::string& input, std::FILE* standardInput, const CliOptions& options,
                  ConsoleDisplay& display, JobReport* report, int32_t ownWidth, int32_t ownHeight,
                  const Picture& first);

    const uint8_t* PixelsFor(int32_t side, BITMAPINFOHEADER* header, std::string* why) override;
    bool Holds(int32_t side) const override;

private:
    // The scale n (n/8) --max-side `side` decodes the file at.
    size_t ScaleFor(int32_t side) const;

    const std::string& input_;
    std::FILE* standardInput_;
    CliOptions options_;
    ConsoleDisplay& display_;
    JobReport* report_;
    int32_t ownWidth_, ownHeight_;
    // By scale n (n/8, from 1 to 8): the decodes made, and the first one given.
    std::array<std::unique_ptr<Picture>, 9> decodes_;
    std::array<const Picture*, 9> at_{};
};

}  // namespace tarnwell::cli
