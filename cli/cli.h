// The command-line tool as a function: the arguments after the program name
// in, the exit status out (0 all inputs done, 1 any failed, 2 a usage error).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwell::cli {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tarnwell::cli
