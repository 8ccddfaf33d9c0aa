// The command-line tool as a function: the arguments after the program name
// in, the exit status out (0 all inputs done, 1 any failed, 2 a usage error).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwell::cli {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// `in` is read when an input is "-"; `out` gets the reports (or, with -o -,
// the JPEG file), `err` the messages.
int RunCli(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err);
inline int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    return RunCli(args, stdin, out, err);
}

}  // namespace tarnwell::cli
