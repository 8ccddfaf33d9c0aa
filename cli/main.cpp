// tarnwell: the command-line face of the picture model and the rate control.
// `tarnwell` without arguments prints the usage.
#include <cstdio>

#include "cli/cli.h"
#include "cli/console.h"

int main(int argc, char** argv) {
    tarnwell::cli::PrepareConsole();
    return tarnwell::cli::RunCli(tarnwell::cli::ProgramArguments(argc, argv), stdin, stdout, stderr);
}
