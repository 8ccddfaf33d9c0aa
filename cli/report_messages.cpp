/*
 * Turns an input's outcome into text: lines pile up in the report's `err` in the order they are
 * said, while `error` holds the one reason that ErrorJson sets beside the path.
 */
#include "cli/report_messages.h"

#include <system_error>

#include "cli/cli_options.h"
#include "cli/json_text.h"

namespace tarnwell::cli {

std::string InputName(const std::string& input) { return input == kStandardStream ? "standard input" : input; }

void Say(JobReport* report, const std::string& text) { report->err += kMessagePrefix + text + "\n"; }

void Fail(JobReport* report, const std::string& text) {
    Say(report, text);
    // Tested before `ok` is cleared, so a later failure adds its line but leaves the first reason.
    if (report->ok) report->error = text;
    report->ok = false;
}

std::string SystemReason(int error) {
    return error == 0 ? "" : " (" + std::generic_category().message(error) + ")";
}

std::string ErrorJson(const std::string& input, const JobReport& report) {
    return JsonObject().Text("path", input).Text("error", report.error).Finish();
}

}  // namespace tarnwell::cli
