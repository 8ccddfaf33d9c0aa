// The refusal of a page or frame that a file does not hold (--page).
#pragma once

#include <cstdint>

#include "picture/decoded_image.h"

namespace tarnwell {

// "--page 3: the file holds 2 pages".
ReadResult PageMissing(int32_t page, int64_t pages);

}  // namespace tarnwell
