// A scan counted in parts against the same scan counted whole: the bytes,
// stuffing and final padding included, must not depend on where the parts
// are cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "ratecontrol/entropy_count.h"

namespace tarnwell::test {
namespace {

// Guards against a 0xFF byte missed or counted twice where it straddles two
// parts, at the end of a part whose bits do not fill a word, or in the last
// byte, padded with ones. The codes are mostly ones, so that 0xFF bytes fall
// at every offset; the whole scan's ByteCounter (which the coder's own sizes
// check elsewhere) gives the expected count.
TEST(PartBits, PartsCountAsTheWholeScan) {
    std::mt19937 generator(36);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::pair<uint32_t, int>> codes;
        const int n = 1 + static_cast<int>(generator() % 300);
        for (int i = 0; i < n; ++i) {
            const int size = 1 + static_cast<int>(generator() % 27);
            uint32_t bits = (1u << size) - 1;
            if (generator() % 3 == 0) bits &= static_cast<uint32_t>(generator());  // some zeros now and then
            codes.push_back({bits & ((1u << size) - 1), size});
        }
        ByteCounter whole;
        for (const auto& [bits, size] : codes) whole.Put(bits, size);
        // Parts cut after random codes, each at least 8 bits long: a last
        // part shorter than that goes into the one before.
        std::vector<size_t> ends;  // one past each part's last code
        int partBits = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            partBits += codes[i].second;
            if (partBits >= 8 && generator() % 4 == 0) {
                ends.push_back(i + 1);
                partBits = 0;
            }
        }
        if (ends.empty() || partBits >= 8) {
            ends.push_back(codes.size());
        } else if (partBits > 0) {
            ends.back() = codes.size();
        }
        std::vector<PartBits> parts(ends.size());
        for (size_t part = 0, i = 0; part < ends.size(); ++part) {
            for (; i < ends[part]; ++i) parts[part].Put(codes[i].first, codes[i].second);
        }
        for (PartBits& part : parts) part.Finish();
        EXPECT_EQ(PartsBytes(parts.data(), parts.size()), whole.Finish()) << "round " << round << ", " << parts.size()
                                                                          << " parts";
    }
}

}  // namespace
}  // namespace tarnwell::test
