// The three commands, each as the job for one input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "files/file_identity.h"
#include "files/file_writer.h"

namespace tarnwell::cli {

// What every job reads: the options, and standard input, which the job of the
// input "-" (there is at most one) reads; for encode, the output folder that
// the batch opened once (--out-dir) and the batch's inputs, which no write
// replaces.
struct JobContext {
    const CliOptions& options;
    std::FILE* standardInput;
    const WriteFolder* outputFolder = nullptr;
    const KeptFiles* inputs = nullptr;
};

JobReport InfoJob(const JobContext& context, const std::string& input);
JobReport CurveJob(const JobContext& context, const std::string& input);

// `output` is where the file goes ("-": the report's out is the JPEG file
// itself); `refusal`, when not empty, is why it may not be written (decided
// for the whole batch before any job runs).
JobReport EncodeJob(const JobContext& context, const std::string& input, const std::string& output,
                    const std::string& refusal);

}  // namespace tarnwell::cli
