// The messages of an input's report: every line the tool prints on stderr is
// formed here, "tarnwell: " first and then the file it is about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/batch.h"
#include "cli/cli_options.h"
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

// The report of an input whose output exists and is left as it is
// (--skip-existing): the input is not read. A line "skipped OUTPUT (it
// exists; --skip-existing)" on stdout, or {"path", "output", "skipped": true}
// with --json (and "dryRun": true with --dry-run); nothing with --quiet.
JobReport SkippedReport(const CliOptions& options, const std::string& input, const std::string& output);

// The counts of a batch's reports, for the line that ends a batch of more
// than one input: "tarnwell: 5 inputs: 3 written, 1 skipped, 1 failed, in
// 0.84 s" (info and curve: "read"; --dry-run: "to write").
struct BatchTally {
    size_t done = 0, skipped = 0, failed = 0;
    void Count(const JobReport& report, bool wasSkipped);
    size_t Inputs() const { return done + skipped + failed; }
    std::string Summary(const CliOptions& options, int64_t startNanoseconds) const;
};

// Whether a batch of `inputs` inputs ends with that line: more than one
// input, and neither --quiet nor --json.
bool ShowsSummary(const CliOptions& options, size_t inputs);

}  // namespace tarnwell::cli
