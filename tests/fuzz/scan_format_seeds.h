// Seeds of the TIFF, WebP and GIF readers, written by the libraries
// themselves: small pictures of each kind the readers take.
#pragma once

#include <string>
#include <vector>

// Writes the seeds of `format` ("tiff", "webp", "gif", or "" for all three)
// into `folder` as files named PREFIX0, PREFIX1...; false when one cannot be
// written.
bool WriteScanFormatSeeds(const std::string& folder, const std::string& format, const std::string& prefix);
