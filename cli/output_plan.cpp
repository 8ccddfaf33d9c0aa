#include "cli/output_plan.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "cli/output_name.h"
#include "files/file_identity.h"
#include "files/file_path.h"

namespace tarnwell::cli {

namespace {

using Names = std::unordered_map<std::filesystem::path::string_type, size_t>;
using Files = std::unordered_map<FileIdentity, size_t, FileIdentityHash>;

// The index recorded for a path by its name or, where it exists, by the file
// it reaches.
std::optional<size_t> Find(const Names& names, const Names::key_type& key, const Files& files,
                           const std::optional<FileIdentity>& id) {
    if (const auto name = names.find(key); name != names.end()) return name->second;
    if (id) {
        if (const auto file = files.find(*id); file != files.end()) return file->second;
    }
    return std::nullopt;
}

// Why nothing may be written at `output` whatever --force says, or whether it
// holds a file that --force would replace: a folder, a FIFO, a socket, a
// device or a link to nothing is never replaced, and a name whose state the
// system will not tell (a folder that may not be searched) is not taken for
// absent.
struct OutputState {
    bool exists = false;
    std::string neverReplaced;  // what is there, when it is never replaced
};

OutputState StateOf(const std::string& output) {
    namespace fs = std::filesystem;
    OutputState state;
    std::error_code error;
    const fs::file_status link = fs::symlink_status(FileSystemPath(output), error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        state.exists = true;
        state.neverReplaced = "cannot tell what is there (" + error.message() + "), so it is not written";
        return state;
    }
    if (!fs::exists(link)) return state;
    state.exists = true;
    fs::file_status reached = link;
    if (fs::is_symlink(link)) {
        reached = fs::status(FileSystemPath(output), error);
        if (error == std::errc::too_many_symbolic_link_levels) {
            state.neverReplaced = "a loop of symbolic links is there (they lead back to themselves); it is never replaced";
            return state;
        }
        if (!fs::exists(reached)) {
            state.neverReplaced = "a symbolic link to a file that does not exist is there; it is never replaced";
            return state;
        }
    }
    const char* kind = nullptr;
    switch (reached.type()) {
        case fs::file_type::regular: return state;
        case fs::file_type::directory: kind = "a folder"; break;
        case fs::file_type::fifo: kind = "a FIFO"; break;
        case fs::file_type::socket: kind = "a socket"; break;
        case fs::file_type::block: kind = "a block device"; break;
        case fs::file_type::character: kind = "a character device"; break;
        default: kind = "something other than a regular file"; break;
    }
    state.neverReplaced = std::string(kind) + " is there, not a file; it is never replaced";
    return state;
}

// Why `output` may not be written when it names the input `input`: an input
// is never replaced, and one that does not exist cannot be opened (which is
// said, rather than a refusal to replace a file that is not there).
std::string InputAtOutput(const std::string& input, const std::string& output) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(FileSystemPath(input), error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return input + ": cannot open: " + std::generic_category().message(ENOENT);
    }
    return output + ": refusing to replace the input file " + input + " (-o, --out-dir or --suffix names another file)";
}

// Why input `later` may not write `output`, which the earlier input
// `first` writes: both are named, and which one writes it.
std::string SharedOutput(const CliOptions& options, const OutputPlan& plan, const std::string& output, size_t first,
                         size_t later) {
    const std::string& a = options.inputs[first];
    const std::string& b = options.inputs[later];
    if (a == b) return output + ": " + b + " is named more than once; only its first is coded";
    const bool firstWrites = plan.refusals[first].empty() && !plan.skipped[first];
    return output + ": both " + a + " and " + b + " would write it; " +
           (firstWrites ? a + " is written, " + b + " is not" : b + " is not written");
}

}  // namespace

OutputPlan PlanOutputs(const CliOptions& options, const std::vector<std::optional<FileIdentity>>* inputIds) {
    // Every path is normalised and examined once, then looked up in hash
    // tables, so a batch plans in time linear in its inputs.
    const size_t count = options.inputs.size();
    Names inputNames, outputNames;
    Files inputFiles, outputFiles;
    PathKeys pathKeys;
    std::vector<std::optional<FileIdentity>> ids(count);
    for (size_t i = 0; i < count; ++i) {
        if (options.inputs[i] == kStandardStream) continue;  // standard input is no file of the batch
        ids[i] = inputIds != nullptr ? (*inputIds)[i] : IdentityOf(options.inputs[i]);
        if (ids[i]) inputFiles.emplace(*ids[i], i);
    }
    // Names tell apart what identities cannot: names where no file is (yet).
    // A single input that is there needs none: an output that names it is
    // there too, and its identity is the input's.
    const bool byName = count > 1 || (count == 1 && !ids[0]);
    inputNames.reserve(count);
    outputNames.reserve(count);
    for (size_t i = 0; i < count && byName; ++i) {
        if (options.inputs[i] != kStandardStream) inputNames.emplace(pathKeys(options.inputs[i]), i);
    }
    OutputPlan plan;
    plan.outputs.reserve(count);
    plan.refusals.reserve(count);
    plan.skipped.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string output = OutputPathFor(options.inputs[i], options.output, options.outDir, options.suffix);
        const auto key = byName ? pathKeys(output) : Names::key_type();
        std::string refusal;
        if (output == kStandardStream) {  // a stream, never a file of the batch
            plan.outputs.push_back(output);
            plan.refusals.push_back(refusal);
            plan.skipped.push_back(false);
            continue;
        }
        // What is at the name; where something is, links followed: a link or
        // hard link to an input is that input. Nothing there has no identity.
        const OutputState state = StateOf(output);
        const std::optional<FileIdentity> id = state.exists ? IdentityOf(output) : std::nullopt;
        const std::optional<size_t> input = Find(inputNames, key, inputFiles, id);
        if (input) refusal = InputAtOutput(options.inputs[*input], output);
        const std::optional<size_t> earlier = Find(outputNames, key, outputFiles, id);
        if (refusal.empty() && earlier) refusal = SharedOutput(options, plan, output, *earlier, i);
        if (refusal.empty() && !state.neverReplaced.empty()) refusal = output + ": " + state.neverReplaced;
        const bool skipped = refusal.empty() && options.skipExisting && state.exists;
        if (refusal.empty() && !options.force && !skipped && state.exists) {
            refusal = output + ": already exists (--force replaces it)";
        }
        if (byName) outputNames.emplace(key, i);
        if (id) outputFiles.emplace(*id, i);
        plan.outputs.push_back(output);
        plan.refusals.push_back(refusal);
        plan.skipped.push_back(skipped);
    }
    return plan;
}

}  // namespace tarnwell::cli
