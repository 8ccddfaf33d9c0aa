// What the tool prints for --help, for a usage error and for --version.
#pragma once

#include <string>

#include "cli/cli_options.h"
#include "resources/version.h"

namespace tarnwell::cli {

// What each of the tool's messages on stderr begins with: "tarnwell: ".
constexpr const char* kMessagePrefix = TARNWELL_PROGRAM_NAME ": ";

// The usage page: of every command for Command::kNone, else of that command.
std::string HelpText(Command command);

// The short usage printed with usage errors.
std::string UsageText();

// "tarnwell " and the program's version.
std::string VersionText();

}  // namespace tarnwell::cli
