// Where each input of an encode batch writes, decided for the whole batch
// before any job runs.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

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
OutputPlan PlanOutputs(const CliOptions& options);

}  // namespace tarnwell::cli
