// The messages of an input's report: every line the tool prints on stderr is
// formed here, "tarnwell: " first and then the file it is about.
#pragma once

#include <string>

#include "cli/batch.h"
#include "resources/version.h"

namespace tarnwell::cli {

// What each of the tool's messages on stderr begins with: "tarnwell: ".
constexpr const char* kMessagePrefix = TARNWELL_PROGRAM_NAME ": ";

// How the tool names an input in its messages: the path as given, and
// "standard input" for "-".
std::string InputName(const std::string& input);

// Adds "tarnwell: TEXT" to the report's stderr lines. `text` begins with the
// file it is about.
void Say(JobReport* report, const std::string& text);

// Says `text` and marks the report failed; the first failure is its error.
void Fail(JobReport* report, const std::string& text);

// " (the system's reason)" for an errno value, empty for 0.
std::string SystemReason(int error);

// {"path": ..., "error": ...} for an input that failed.
std::string ErrorJson(const std::string& input, const JobReport& report);

}  // namespace tarnwell::cli
