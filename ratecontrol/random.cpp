/*
 * Gives the seconds for seeding from a replaceable clock, with one mutex guarding its slot.
 */
#include "ratecontrol/random.h"

#include <ctime>
#include <mutex>

namespace tarnwell {

namespace {
std::mutex clockMutex;
std::function<int64_t()>& ClockSlot() {
    static std::function<int64_t()> clock;
    return clock;
}
}  // namespace

int64_t SeedClockSeconds() {
    std::lock_guard<std::mutex> lock(clockMutex);
    // The clock runs with clockMutex held, so it must not call either function here.
    if (ClockSlot()) return ClockSlot()();
    return static_cast<int64_t>(std::time(nullptr));
}

void SetSeedClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    ClockSlot() = std::move(clock);
}

}  // namespace tarnwell
