#include "picture/page_count.h"

#include <string>

namespace tarnwell {

ReadResult PageMissing(int32_t page, int64_t pages) {
    return ReadResult::Refused("--page " + std::to_string(page) + ": the file holds " + std::to_string(pages) +
                               (pages == 1 ? " page" : " pages"));
}

}  // namespace tarnwell
