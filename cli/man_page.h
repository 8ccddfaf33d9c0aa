// The tool's manual page and its bash completion, made from the same option
// rows and texts as --help, so that the three never disagree.
#pragma once

#include <string>

namespace tarnwell::cli {

// tarnwell(1) in the man(7) macros, for share/man/man1/tarnwell.1.
std::string ManPage();

// A bash completion script for share/bash-completion/completions/tarnwell:
// the commands, each command's options, and for an option's value the kind
// of name it takes (files, folders, nothing for a number).
std::string BashCompletion();

}  // namespace tarnwell::cli
