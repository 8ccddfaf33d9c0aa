// A byte count as the window's and the tool's texts print it. It sits with
// the files because every size either front end prints is a file's (a JPEG
// coded, a target, a picture's metadata), and files/ is the floor both
// fronts may include whole.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwell {

// Groups of three digits from the right, a space between them:
// 31204 -> "31 204", -1234 -> "-1 234", 999 -> "999".
std::string GroupedDigits(int64_t value);

}  // namespace tarnwell
