// Opening one input for a command, and the messages of an input's report:
// every line the tool prints on stderr is formed here, "tarnwell: " first and
// then the file it is about.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "picture/picture.h"

namespace tarnwell::cli {

class ConsoleDisplay;

// How the tool names an input in its messages: the path as given, and
// "standard input" for "-".
std::string InputName(const std::string& input);

// What a command needs of a picture besides its pixels.
enum class Needs {
    kPixels,     // coding by quality, the headers: no sample, no worker
    kRateCurve,  // a sample and, for 8-bit pictures, the rate-curve worker
};

// The picture of `input` ("-": read from `standardInput`), sampled at
// `samplePercent` when `needs` asks for the rate curve; null when the file is
// refused or cannot be read, with the reason added to `report` (marked failed).
std::unique_ptr<Picture> OpenPicture(const std::string& input, std::FILE* standardInput, Needs needs,
                                     int samplePercent, ConsoleDisplay& display, JobReport* report);

// Adds "tarnwell: TEXT" to the report's stderr lines. `text` begins with the
// file it is about.
void Say(JobReport* report, const std::string& text);

// Says `text` and marks the report failed; the first failure is its error.
void Fail(JobReport* report, const std::string& text);

// " (the system's reason)" for an errno value, empty for 0.
std::string SystemReason(int error);

// A byte count as people read it: groups of three digits apart ("13 612").
std::string GroupedNumber(int64_t value);

// Seconds since `start` of a steady clock, as "0.42 s".
std::string SecondsSince(int64_t startNanoseconds);
int64_t NowNanoseconds();

// {"path": ..., "error": ...} for an input that failed.
std::string ErrorJson(const std::string& input, const JobReport& report);

// Side and pixel count of a square picture.
int64_t PixelCount(const Picture& picture);

}  // namespace tarnwell::cli
