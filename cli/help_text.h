// What the tool prints for --help, for a usage error and for --version.
#pragma once

#include <string>

#include "cli/cli_options.h"

namespace tarnwell::cli {

// The usage page: of every command for Command::kNone, else of that command.
std::string HelpText(Command command);

// The short usage printed with usage errors.
std::string UsageText();

// "tarnwell " and the program's version.
std::string VersionText();

}  // namespace tarnwell::cli
