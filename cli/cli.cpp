#include "cli/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/help_text.h"
#include "cli/output_plan.h"
#include "cli/report_messages.h"
#include "cli/stopwatch.h"
#include "files/file_path.h"
#include "files/file_writer.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/random.h"

namespace tarnwell::cli {

namespace {

// Why --out-dir cannot take the files: it must be a folder that exists. It is
// not made, so that a mistyped name fails instead of scattering files.
std::string OutDirProblem(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        return folder + ": no such folder for --out-dir (" + std::generic_category().message(errno) +
               "); it is not created";
    }
    if ((info.st_mode & S_IFMT) != S_IFDIR) return folder + ": --out-dir names a file, not a folder";
    return "";
}

// The whole of `in`; false when reading fails.
bool ReadAll(std::FILE* in, std::vector<uint8_t>* bytes) {
    uint8_t chunk[1 << 16];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, in);
        bytes->insert(bytes->end(), chunk, chunk + got);
        if (got < sizeof chunk) return std::ferror(in) == 0;
    }
}

// The bytes of the list --files-from names: a file, or standard input for "-".
bool ReadList(const std::string& name, std::FILE* in, std::vector<uint8_t>* bytes) {
    if (name == kStandardStream) {
        UseBinaryMode(in);  // the names as they are: no end-of-file at a Ctrl+Z on Windows
        return ReadAll(in, bytes);
    }
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    const bool read = ReadAll(file, bytes);
    const int error = errno;
    std::fclose(file);
    errno = error;
    return read;
}

// The first failure to write to standard output, with the system's reason
// (errno just after the write that failed).
class StandardOutputError {
public:
    void Note(std::FILE* out) {
        if (!failed_ && std::ferror(out) != 0) {
            failed_ = true;
            error_ = errno;
        }
    }
    bool Failed(std::FILE* out) {
        if (!failed_) {
            std::fflush(out);
            Note(out);
        }
        return failed_;
    }
    std::string Message() const {
        return "standard output: cannot write" + (error_ != 0 ? ": " + std::generic_category().message(error_) : "") + "\n";
    }

private:
    bool failed_ = false;
    int error_ = 0;
};

// `status`, or the failure to write standard output, which is said on `err`.
int Ended(StandardOutputError outError, std::FILE* out, std::FILE* err, int status) {
    if (!outError.Failed(out)) return status;
    WriteText(err, kMessagePrefix + outError.Message());
    return kExitFailed;
}

// Why a lone standard input that writes to standard output only because no
// output option is given is refused: that output is a terminal, where the
// bytes of a JPEG file are of no use and upset it. -o - writes there anyway.
std::string TerminalProblem(const CliOptions& options, std::FILE* out) {
    if (!options.outputImplied || options.dryRun || !IsTerminal(out)) return "";
    return "standard output is a terminal: the JPEG of standard input is not written there; redirect it "
           "(> photo.jpg), or give -o FILE (-o - writes to the terminal all the same)";
}

// The names the list of --files-from gives, added to the inputs; false, with
// the exit status in `status`, when the list cannot be read or its names
// cannot be taken.
bool AddListedInputs(CliOptions* options, std::FILE* in, std::FILE* err, int* status) {
    std::vector<uint8_t> list;
    if (!ReadList(options->filesFrom, in, &list)) {
        WriteText(err, kMessagePrefix + options->filesFrom + ": cannot read the names of --files-from" +
                           SystemReason(errno) + "\n");
        *status = kExitFailed;
        return false;
    }
    for (std::string& name : ListedNames(std::string(list.begin(), list.end()), options->nullSeparated)) {
        options->inputs.push_back(std::move(name));
    }
    std::string error;
    if (!SettleInputs(options, &error)) {
        WriteText(err, kMessagePrefix + error + "\n" + UsageText());
        *status = kExitUsage;
        return false;
    }
    return true;
}

// The order the batch starts its inputs: the largest pictures first, so that
// it does not end waiting for one of them (standard input, of a size not
// known before it is read, last).
std::vector<size_t> StartOrder(const std::vector<std::string>& inputs) {
    std::vector<uint64_t> sizes;
    for (const std::string& input : inputs.size() > 1 ? inputs : std::vector<std::string>()) {
        std::error_code unknown;
        const uintmax_t size =
            input == kStandardStream ? 0 : std::filesystem::file_size(FileSystemPath(input), unknown);
        sizes.push_back(unknown ? 0 : static_cast<uint64_t>(size));
    }
    return LargestFirst(sizes);
}

// Runs the command's job for every input on the batch's workers and delivers
// each report in order, counting it in `tally` and noting a failure to write
// standard output in `outError`; true when every job succeeded.
bool RunJobs(const CliOptions& options, std::FILE* in, std::FILE* out, std::FILE* err, BatchTally* tally,
             StandardOutputError* outError) {
    const std::vector<std::string>& inputs = options.inputs;
    OutputPlan plan;
    if (options.command == Command::kEncode) plan = PlanOutputs(options);
    const JobContext context{options, in};
    const std::function<JobReport(size_t)> job = [&](size_t i) {
        const std::string& input = inputs[i];
        switch (options.command) {
            case Command::kInfo: return InfoJob(context, input);
            case Command::kCurve: return CurveJob(context, input);
            case Command::kEncode:
            case Command::kNone: break;
        }
        if (plan.skipped[i]) return SkippedReport(options, input, plan.outputs[i]);
        return EncodeJob(context, input, plan.outputs[i], plan.refusals[i]);
    };
    bool allOk = true;
    // Each report as soon as it is due: flushed, so a pipe sees it at once.
    const std::function<void(size_t, const JobReport&)> deliver = [&](size_t i, const JobReport& report) {
        if (WritesToStandardOutput(options)) {
            std::fwrite(report.out.data(), 1, report.out.size(), out);  // the JPEG file, byte for byte
            std::fflush(out);
        } else {
            WriteText(out, report.out);
        }
        outError->Note(out);
        WriteText(err, report.err);
        allOk = allOk && report.ok;
        tally->Count(report, !plan.skipped.empty() && plan.skipped[i]);
    };
    const size_t count = inputs.size();
    const bool showProgress = count > 1 && options.verbosity != Verbosity::kQuiet && IsTerminal(err);
    // The cores that the batch's pictures leave idle help measure each one.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = WorkerCount(count, options.jobs != 0 ? options.jobs : cores);
    SetMeasureThreads(std::max(1u, cores / workers));
    {
        // Each output folder is flushed once per group of files committed.
        FolderFlushes folders;
        RunBatch(count, job, workers, deliver, showProgress ? err : nullptr, CommandName(options.command),
                 StartOrder(inputs));
    }
    SetMeasureThreads(1);
    EndMeasureHelpers();
    return allOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
    CliOptions options;
    std::string error;
    if (!ParseCommandLine(args, &options, &error)) {
        WriteText(err, kMessagePrefix + error + "\n" + UsageText());
        return kExitUsage;
    }
    if (options.help || options.version) {
        const std::string text = options.help ? HelpText(options.command) : VersionText() + "\n";
        WriteText(out, text);
        return Ended(StandardOutputError{}, out, err, 0);
    }
    int status = 0;
    if (!options.filesFrom.empty() && !AddListedInputs(&options, in, err, &status)) return status;
    if (const std::string problem = TerminalProblem(options, out); !problem.empty()) {
        WriteText(err, kMessagePrefix + problem + "\n" + UsageText());
        return kExitUsage;
    }
    if (!options.outDir.empty()) {
        const std::string problem = OutDirProblem(options.outDir);
        if (!problem.empty()) {
            WriteText(err, kMessagePrefix + problem + "\n");
            return kExitFailed;
        }
    }
    // Standard input is read by its job, headers first and then only what they call for.
    const std::vector<std::string>& inputs = options.inputs;
    if (std::find(inputs.begin(), inputs.end(), kStandardStream) != inputs.end()) UseBinaryMode(in);
    if (WritesToStandardOutput(options)) UseBinaryMode(out);
    // A fixed seed replaces the clock, so the same rectangles are drawn every run.
    if (options.seed) {
        const int64_t seed = *options.seed;
        SetSeedClock([seed] { return seed; });
    }
    const int64_t start = NowNanoseconds();
    BatchTally tally;
    StandardOutputError outError;
    const bool allOk = RunJobs(options, in, out, err, &tally, &outError);
    if (options.seed) SetSeedClock(nullptr);
    if (ShowsSummary(options)) WriteText(err, tally.Summary(options, start));
    return Ended(outError, out, err, allOk ? 0 : kExitFailed);
}

}  // namespace tarnwell::cli
