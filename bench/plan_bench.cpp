// Output planning of `tarnwell encode` for large batches: the time to decide
// every input's output and refusal, for N inputs in one folder (each a file
// that exists, as real inputs do). Prints one line per N.
//   plan_bench [N...]   (default 1000 2000 10000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/output_plan.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(static_cast<size_t>(std::strtoul(argv[i], nullptr, 10)));
    if (counts.empty()) counts = {1000, 2000, 10000};
    const fs::path dir = fs::temp_directory_path() / ("tarnwell-plan-bench-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    for (const size_t n : counts) {
        tarnwell::cli::CliOptions options;
        options.command = tarnwell::cli::Command::kEncode;
        for (size_t i = 0; i < n; ++i) {
            const fs::path input = dir / ("picture-" + std::to_string(i) + ".bmp");
            if (!fs::exists(input)) std::ofstream(input).put('x');
            options.inputs.push_back(input.string());
        }
        const auto start = std::chrono::steady_clock::now();
        const tarnwell::cli::OutputPlan plan = tarnwell::cli::PlanOutputs(options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t refused = 0;
        for (const std::string& r : plan.refusals) refused += r.empty() ? 0 : 1;
        std::printf("%6zu inputs: planned in %10.4f s (%zu refused)\n", n, seconds, refused);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}
