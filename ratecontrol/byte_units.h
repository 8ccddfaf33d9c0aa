// The unit of every size a user gives: 1 KByte = 1024 bytes.
#pragma once

#include <cstdint>

namespace tarnwell {

constexpr int64_t KBytesToBytes(int64_t kbytes) { return kbytes * 1024; }

}  // namespace tarnwell
