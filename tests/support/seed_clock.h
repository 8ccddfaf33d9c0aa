// Sets the clock that seeds the sampler for as long as it lives and restores
// the default when it goes, also when a fatal assertion leaves the test early.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "ratecontrol/random.h"

namespace tarnwell::test {

class ScopedSeedClock {
public:
    explicit ScopedSeedClock(int64_t seconds) : ScopedSeedClock([seconds] { return seconds; }) {}
    explicit ScopedSeedClock(std::function<int64_t()> clock) { SetSeedClock(std::move(clock)); }
    ~ScopedSeedClock() { SetSeedClock(nullptr); }
    ScopedSeedClock(const ScopedSeedClock&) = delete;
    ScopedSeedClock& operator=(const ScopedSeedClock&) = delete;
};

}  // namespace tarnwell::test
