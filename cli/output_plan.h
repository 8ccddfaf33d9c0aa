// Where each input of an encode batch writes, decided for the whole batch
// before any job runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "files/file_identity.h"

namespace tarnwell::cli {

// The output of every input and, per input, why it may not be written: it
// would replace an input, an earlier input's output, or (without --force) an
// existing file. With --skip-existing an existing file is no refusal: the
// input is skipped, its file left as it is.
struct OutputPlan {
    std::vector<std::string> outputs;
    std::vector<std::string> refusals;
    std::vector<bool> skipped;
};
// `inputIds`, when given, holds the identity of each input (IdentityOf), so
// that a batch looks at each input once; otherwise they are looked up here.
OutputPlan PlanOutputs(const CliOptions& options,
                       const std::vector<std::optional<FileIdentity>>* inputIds = nullptr);

}  // namespace tarnwell::cli
