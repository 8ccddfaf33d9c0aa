/*
 * Builds the refusal for a missing page, giving the total unless it is one.
 */
#include "picture/page_count.h"

namespace tarnwell {

ReadResult PageMissing(int32_t page, int64_t pages) {
    return pages == 1 ? ReadResult::Refused(ReadFault::kOnePage, {page})
                      : ReadResult::Refused(ReadFault::kPagesHeld, {page, pages});
}

}  // namespace tarnwell
