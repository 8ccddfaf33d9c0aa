// tarnwell: the command-line face of the picture model and the rate control.
// `tarnwell` without arguments prints the usage.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/interrupt.h"

int main(int argc, char** argv) {
    tarnwell::cli::InstallInterruptCleanup();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tarnwell::cli::RunCli(args, stdout, stderr);
}
