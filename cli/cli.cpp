#include "cli/cli.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "ratecontrol/random.h"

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
    std::vector<uint64_t> sizes;
    for (const std::string& input : options.inputs) {
        std::error_code unknown;
        const uintmax_t size = std::filesystem::file_size(std::filesystem::path(input), unknown);
        sizes.push_back(unknown ? 0 : static_cast<uint64_t>(size));
    }
    const std::vector<JobReport> reports = RunBatch(count, job, WorkerCount(count, options.jobs), progress,
                                                    Verb(options.command), LargestFirst(sizes));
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
