// The pseudo-random generator that picks rectangles. It is our own so that the
// Linux and Windows builds draw the same sequence for the same seed (the C
// libraries' rand() differ), and its clock can be replaced by tests and by the
// command line's --seed.
#pragma once

#include <cstdint>
#include <functional>

namespace tarnwell {

class RandomGenerator {
public:
    static constexpr int kMaxDraw = 32767;

    explicit RandomGenerator(uint32_t seed) : state_(seed) {}
    // A draw from 0 to 32767 (a linear congruential generator, high bits kept).
    int Draw() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_;
};

// The time in whole seconds that seeds each sampling. Defaults to the calendar
// time; SetSeedClock replaces it (an empty function restores the default).
int64_t SeedClockSeconds();
void SetSeedClock(std::function<int64_t()> clock);

}  // namespace tarnwell
