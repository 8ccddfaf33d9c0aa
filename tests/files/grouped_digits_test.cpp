#include "files/grouped_digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tarnwell {
namespace {

TEST(GroupedDigits, SpacesGroupsOfThreeFromTheRight) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {31204, "31 204"},
        {100000, "100 000"},
        {12345678, "12 345 678"},
        {-1234, "-1 234"},
        {-999, "-999"},
        // The most negative value has no positive twin: its magnitude is still written in full.
        {std::numeric_limits<int64_t>::min(), "-9 223 372 036 854 775 808"},
        {std::numeric_limits<int64_t>::max(), "9 223 372 036 854 775 807"},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupedDigits(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace tarnwell
