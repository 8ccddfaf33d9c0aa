#include "cli/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <thread>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/help_text.h"
#include "cli/name_list.h"
#include "cli/output_plan.h"
#include "cli/report_messages.h"
#include "cli/stopwatch.h"
#include "files/file_identity.h"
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

// How many names of a --files-from list are planned and run as one batch:
// the list is read as the batches go, so its length costs no memory.
constexpr size_t kListWindow = 1024;

// The stream of the list --files-from names: a file, or standard input for "-".
class ListStream {
public:
    ListStream(const std::string& name, std::FILE* in) {
        if (name == kStandardStream) {
            UseBinaryMode(in);  // the names as they are: no end-of-file at a Ctrl+Z on Windows
            stream_ = in;
        } else {
            stream_ = std::fopen(name.c_str(), "rb");
            owned_ = stream_ != nullptr;
        }
    }
    ~ListStream() {
        if (owned_) std::fclose(stream_);
    }
    ListStream(const ListStream&) = delete;
    ListStream& operator=(const ListStream&) = delete;
    std::FILE* get() const { return stream_; }

private:
    std::FILE* stream_ = nullptr;
    bool owned_ = false;
};

// What stays from one batch of inputs to the next while a list is read.
struct Session {
    std::FILE* in;
    std::FILE* out;
    std::FILE* err;
    WriteFolder outputFolder;  // --out-dir, opened once for the whole run
    KeptFiles inputs;          // every input so far, which no output replaces
    bool allOk = true;
    std::atomic<bool> stopped{false};  // standard output's reader went away
    std::string outputProblem;         // why standard output failed
    BatchTally tally;                  // what the batches wrote, skipped and failed
};

// Why a lone standard input that writes to standard output only because no
// output option is given is refused: that output is a terminal, where the
// bytes of a JPEG file are of no use and upset it. -o - writes there anyway.
std::string TerminalProblem(const CliOptions& options, std::FILE* out) {
    if (!options.outputImplied || options.dryRun || !IsTerminal(out)) return "";
    return "standard output is a terminal: the JPEG of standard input is not written there; redirect it "
           "(> photo.jpg), or give -o FILE (-o - writes to the terminal all the same)";
}

// The exit status of a run whose text went to standard output (the help, the
// version): a failure to write it, said with the system's reason, fails.
int AfterText(std::FILE* out, std::FILE* err) {
    if (std::fflush(out) == 0 && std::ferror(out) == 0) return 0;
    WriteText(err, kMessagePrefix + std::string("standard output: cannot write") + WriteFailureReason(out, errno) + "\n");
    return kExitFailed;
}

// Each input file looked at once before the batch: its identity (for the
// output plan and the files a write never replaces) and its size.
struct InputFiles {
    std::vector<std::optional<FileIdentity>> ids;  // none for standard input
    std::vector<uint64_t> sizes;                   // 0 for standard input or where unknown
};

InputFiles LookAtInputs(const std::vector<std::string>& inputs) {
    InputFiles files;
    files.ids.resize(inputs.size());
    files.sizes.resize(inputs.size(), 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] != kStandardStream) files.ids[i] = IdentityOf(inputs[i], &files.sizes[i]);
    }
    return files;
}

// The largest pictures start first, so that the batch does not end waiting
// for one of them (standard input, of a size not known before it is read, last).
std::vector<size_t> StartOrder(const InputFiles& files) {
    return LargestFirst(files.sizes.size() > 1 ? files.sizes : std::vector<uint64_t>());
}

// Writes one report; a failure to write standard output stops the batch, as
// its reader going away (SIGPIPE) ends it where there are signals.
void DeliverReport(const CliOptions& options, Session& session, const JobReport& report, bool skipped) {
    std::FILE* const out = session.out;
    if (WritesToStandardOutput(options)) {
        std::fwrite(report.out.data(), 1, report.out.size(), out);  // the JPEG file, byte for byte
        std::fflush(out);
    } else {
        WriteText(out, report.out);
    }
    if (std::ferror(out) != 0 && !session.stopped.load()) {
        session.outputProblem = WriteFailureReason(out, errno);
        session.stopped = true;
    }
    WriteText(session.err, report.err);
    session.allOk = session.allOk && report.ok;
    session.tally.Count(report, skipped);
}

// Plans and runs the jobs of `options.inputs`, one batch.
void RunInputs(const CliOptions& options, Session& session) {
    const std::vector<std::string>& inputs = options.inputs;
    // Standard input is read by its job, headers first and then only what they call for.
    if (std::find(inputs.begin(), inputs.end(), kStandardStream) != inputs.end()) UseBinaryMode(session.in);
    const InputFiles files = LookAtInputs(inputs);
    OutputPlan plan;
    if (options.command == Command::kEncode) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (files.ids[i]) session.inputs.emplace(*files.ids[i], inputs[i]);
        }
        plan = PlanOutputs(options, &files.ids);
    }
    const JobContext context{options, session.in, session.outputFolder.isOpen() ? &session.outputFolder : nullptr,
                             &session.inputs};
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
    // Each report as soon as it is due: flushed, so a pipe sees it at once.
    const std::function<void(size_t, const JobReport&)> deliver = [&](size_t i, const JobReport& report) {
        DeliverReport(options, session, report, !plan.skipped.empty() && plan.skipped[i]);
    };
    const size_t count = inputs.size();
    const bool showProgress = count > 1 && options.verbosity != Verbosity::kQuiet && IsTerminal(session.err);
    // The cores that the batch's pictures leave idle help measure each one.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = WorkerCount(count, options.jobs != 0 ? options.jobs : cores);
    SetMeasureThreads(std::max(1u, cores / workers));
    // Each output folder is flushed once per group of files committed.
    FolderFlushes folders;
    RunBatch(count, job, workers, deliver, showProgress ? session.err : nullptr, CommandName(options.command),
             StartOrder(files), &session.stopped);
}

// Reads up to kListWindow more names of the list into `batch->inputs`;
// false with `error` for a fault of the list (a usage error).
bool ReadNames(NameList& list, size_t listed, CliOptions* batch, std::string* error) {
    std::string name;
    while (batch->inputs.size() < kListWindow) {
        const NameList::Step step = list.Next(&name, error);
        if (step == NameList::Step::kEnd) return true;
        if (step == NameList::Step::kError) return false;
        if (name == kStandardStream && batch->filesFrom == kStandardStream) {
            *error = "standard input (-) cannot be both the list of --files-from and a picture it names";
            return false;
        }
        if (!batch->output.empty() && listed + batch->inputs.size() > 0) {
            *error = "-o takes one input only (--out-dir takes many)";
            return false;
        }
        batch->inputs.push_back(name);
    }
    return true;
}

// The inputs of --files-from, a window at a time behind those of the command
// line, each window checked as a command line is and run as a batch.
int RunList(const CliOptions& options, Session& session) {
    if (options.filesFrom == kStandardStream &&
        std::find(options.inputs.begin(), options.inputs.end(), kStandardStream) != options.inputs.end()) {
        WriteText(session.err, kMessagePrefix + std::string("standard input (-) cannot be both a picture and the list "
                                                             "of --files-from\n") + UsageText());
        return kExitUsage;
    }
    const ListStream stream(options.filesFrom, session.in);
    if (stream.get() == nullptr) {
        WriteText(session.err, kMessagePrefix + options.filesFrom + ": cannot read the names of --files-from" +
                                   SystemReason(errno) + "\n");
        return kExitFailed;
    }
    NameList list(stream.get(), options.filesFrom, options.nullSeparated);
    CliOptions batch = options;
    size_t listed = 0;  // the inputs of earlier windows
    bool usedStandardInput = false;
    std::string error;
    for (;;) {
        const bool read = ReadNames(list, listed, &batch, &error);
        if (list.failed()) {
            WriteText(session.err, kMessagePrefix + options.filesFrom + ": cannot read the names of --files-from" +
                                       SystemReason(errno) + "\n");
            return kExitFailed;
        }
        const bool pipe = std::count(batch.inputs.begin(), batch.inputs.end(), kStandardStream) > 0;
        if (read && usedStandardInput && pipe) error = "standard input (-) can be read only once";
        if (read && error.empty() && (listed == 0 || !batch.inputs.empty())) SettleInputs(&batch, &error);
        if (!error.empty()) {
            WriteText(session.err, kMessagePrefix + error + "\n" + UsageText());
            return kExitUsage;
        }
        if (batch.inputs.empty()) return 0;
        usedStandardInput = usedStandardInput || pipe;
        RunInputs(batch, session);
        if (session.stopped.load()) return 0;
        listed += batch.inputs.size();
        batch.inputs.clear();
    }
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
        return AfterText(out, err);
    }
    if (const std::string problem = TerminalProblem(options, out); !problem.empty()) {
        WriteText(err, kMessagePrefix + problem + "\n" + UsageText());
        return kExitUsage;
    }
    Session session{in, out, err};
    if (!options.outDir.empty()) {
        std::string problem = OutDirProblem(options.outDir);
        if (problem.empty() && options.command == Command::kEncode) {
            const WriteStatus opened = session.outputFolder.Open(options.outDir);
            if (!opened.ok) problem = options.outDir + ": cannot open the folder of --out-dir (" + opened.reason + ")";
        }
        if (!problem.empty()) {
            WriteText(err, kMessagePrefix + problem + "\n");
            return kExitFailed;
        }
    }
    if (WritesToStandardOutput(options)) UseBinaryMode(out);
    // A fixed seed replaces the clock, so the same rectangles are drawn every run.
    if (options.seed) {
        const int64_t seed = *options.seed;
        SetSeedClock([seed] { return seed; });
    }
    const int64_t start = NowNanoseconds();
    int status = 0;
    if (options.filesFrom.empty()) {
        RunInputs(options, session);
    } else {
        status = RunList(options, session);
    }
    SetMeasureThreads(1);
    EndMeasureHelpers();
    if (options.seed) SetSeedClock(nullptr);
    if (status != 0) return status;
    if (ShowsSummary(options, session.tally.Inputs())) WriteText(err, session.tally.Summary(options, start));
    if (session.stopped.load() || std::ferror(out) != 0) {
        const std::string why = session.outputProblem.empty() ? WriteFailureReason(out, errno) : session.outputProblem;
        WriteText(err, kMessagePrefix + std::string("standard output: cannot write") + why +
                           (session.stopped.load() && (options.inputs.size() > 1 || !options.filesFrom.empty())
                                ? "; the batch stopped there\n"
                                : "\n"));
        return kExitFailed;
    }
    return session.allOk ? 0 : kExitFailed;
}

}  // namespace tarnwell::cli
