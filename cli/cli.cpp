#include "cli/cli.h"

#include <functional>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "ratecontrol/random.h"
#include "resources/version.h"

namespace tarnwell::cli {

namespace {

const char* Verb(Command command) {
    switch (command) {
        case Command::kInfo: return "info";
        case Command::kCurve: return "curve";
        case Command::kEncode: return "encode";
    }
    return "";
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // The version text of the one header that the window and the resources read too.
    if (args.size() == 1 && args[0] == "--version") {
        std::fprintf(out, "tarnwell %s\n", TARNWELL_VERSION_TEXT);
        return 0;
    }
    CliOptions options;
    std::string error;
    if (!ParseCommandLine(args, &options, &error)) {
        std::fprintf(err, "tarnwell: %s\n%s", error.c_str(), UsageText());
        return kExitUsage;
    }
    // A fixed seed replaces the clock, so the same rectangles are drawn every run.
    if (options.seed) {
        const int64_t seed = *options.seed;
        SetSeedClock([seed] { return seed; });
    }
    OutputPlan plan;
    if (options.command == Command::kEncode) plan = PlanOutputs(options);
    const std::function<JobReport(size_t)> job = [&](size_t i) {
        const std::string& input = options.inputs[i];
        switch (options.command) {
            case Command::kInfo: return InfoJob(options, input);
            case Command::kCurve: return CurveJob(options, input);
            case Command::kEncode: break;
        }
        return EncodeJob(options, input, plan.outputs[i], plan.refusals[i]);
    };
    const size_t count = options.inputs.size();
    std::FILE* progress = count > 1 && IsTerminal(err) ? err : nullptr;
    const std::vector<JobReport> reports = RunBatch(count, job, WorkerCount(count), progress, Verb(options.command));
    bool allOk = true;
    for (const JobReport& report : reports) {
        std::fputs(report.out.c_str(), out);
        std::fputs(report.err.c_str(), err);
        allOk = allOk && report.ok;
    }
    std::fflush(out);
    if (options.seed) SetSeedClock(nullptr);
    return allOk ? 0 : kExitFailed;
}

}  // namespace tarnwell::cli
