#include "cli/output_plan.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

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

}  // namespace

OutputPlan PlanOutputs(const CliOptions& options) {
    // Every path is normalised and examined once, then looked up in hash
    // tables, so a batch plans in time linear in its inputs.
    const size_t count = options.inputs.size();
    Names inputNames, outputNames;
    Files inputFiles, outputFiles;
    PathKeys keys;
    inputNames.reserve(count);
    outputNames.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (options.inputs[i] == kStandardStream) continue;  // standard input is no file of the batch
        inputNames.emplace(keys(options.inputs[i]), i);
        if (const auto id = IdentityOf(options.inputs[i])) inputFiles.emplace(*id, i);
    }
    OutputPlan plan;
    plan.outputs.reserve(count);
    plan.refusals.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string output = OutputPathFor(options.inputs[i], options.output, options.outDir);
        const auto key = keys(output);
        // Links followed: a link or hard link to an input is that input.
        const std::optional<FileIdentity> id = IdentityOf(output);
        std::string refusal;
        if (output == kStandardStream) {  // a stream, never a file of the batch
            plan.outputs.push_back(output);
            plan.refusals.push_back(refusal);
            continue;
        }
        const std::optional<size_t> input = Find(inputNames, key, inputFiles, id);
        if (input) refusal = output + ": refusing to replace the input file " + options.inputs[*input];
        const std::optional<size_t> earlier = Find(outputNames, key, outputFiles, id);
        if (refusal.empty() && earlier) refusal = output + ": already the output of " + options.inputs[*earlier];
        std::error_code error;
        // A link is there even when it leads nowhere.
        const bool there = std::filesystem::exists(std::filesystem::symlink_status(FileSystemPath(output), error));
        if (refusal.empty() && !options.force && there) {
            refusal = output + ": already exists (--force replaces it)";
        }
        outputNames.emplace(key, i);
        if (id) outputFiles.emplace(*id, i);
        plan.outputs.push_back(output);
        plan.refusals.push_back(refusal);
    }
    return plan;
}

}  // namespace tarnwell::cli
