// The entropy-coded segments of an abbreviated stream the coder wrote with
// restart markers: where each rectangle of a measured strip begins and ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwell {

// The lengths of the entropy-coded segments of an abbreviated stream: from the
// end of the SOS header to the first RSTn marker, between markers, and from
// the last marker to EOI. False unless there are exactly `expected` of them.
bool SplitEntropySegments(const uint8_t* stream, size_t length, int32_t expected, int32_t* lengths);

}  // namespace tarnwell
