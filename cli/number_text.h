// Numbers as the tool's messages print them.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwell::cli {

// A byte count as people read it: groups of three digits apart ("13 612").
std::string GroupedNumber(int64_t value);

}  // namespace tarnwell::cli
