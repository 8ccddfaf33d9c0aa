/*
 * Builds the wording of a job's report and of the line that closes a batch. Failures pass through
 * Fail, which adds the stderr line by way of Say and keeps one error text, and ErrorJson puts that
 * text into a JSON object. BatchTally counts reports and turns the counts into the summary.
 */
#include "cli/report_messages.h"

#include <system_error>

#include "cli/cli_options.h"
#include "cli/json_text.h"
#include "cli/stopwatch.h"

namespace tarnwell::cli {

std::string InputName(const std::string& input) { return input == kStandardStream ? "standard input" : input; }

void Say(JobReport* report, const std::string& text) { report->err += kMessagePrefix + text + "\n"; }

void Fail(JobReport* report, const std::string& text) {
    Say(report, text);
    // Tested before ok is cleared: after two failures both lines are in err, but error still holds
    // the text of the first.
    if (report->ok) report->error = text;
    report->ok = false;
}

std::string SystemReason(int error) {
    return error == 0 ? "" : " (" + std::generic_category().message(error) + ")";
}

std::string ErrorJson(const std::string& input, const JobReport& report) {
    return JsonObject().Text("path", input).Text("error", report.error).Finish();
}

JobReport SkippedReport(const CliOptions& options, const std::string& input, const std::string& output) {
    JobReport report;
    if (options.json) {
        JsonObject json;
        json.Text("path", input).Text("output", output).Boolean("skipped", true);
        if (options.dryRun) json.Boolean("dryRun", true);
        report.out = json.Finish() + "\n";
    } else if (options.verbosity != Verbosity::kQuiet) {
        report.out = (options.dryRun ? "would skip " : "skipped ") + output + " (it exists; --skip-existing)\n";
    }
    return report;
}

// The skip is tested first because SkippedReport leaves ok as it was, so the report alone does not
// tell a skipped input from a finished one.
void BatchTally::Count(const JobReport& report, bool wasSkipped) {
    if (wasSkipped) {
        ++skipped;
    } else if (report.ok) {
        ++done;
    } else {
        ++failed;
    }
}

std::string BatchTally::Summary(const CliOptions& options, int64_t startNanoseconds) const {
    // The command is tested first, so dryRun changes the word for an encode only.
    const char* doneWord = options.command != Command::kEncode ? " read, " : options.dryRun ? " to write, " : " written, ";
    std::string text = kMessagePrefix + std::to_string(done + skipped + failed) + " inputs: " + std::to_string(done) +
                       doneWord;
    if (options.command == Command::kEncode) text += std::to_string(skipped) + " skipped, ";
    return text + std::to_string(failed) + " failed, in " + SecondsSince(startNanoseconds) + "\n";
}

bool ShowsSummary(const CliOptions& options, size_t inputs) {
    return inputs > 1 && options.verbosity != Verbosity::kQuiet && !options.json;
}

}  // namespace tarnwell::cli
