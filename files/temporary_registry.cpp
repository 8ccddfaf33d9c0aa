// The registry of temporary names in progress, which a signal handler reads,
// and the random temporary names.
#include "files/temporary_registry.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>

#ifndef _WIN32
#include <unistd.h>  // getentropy
#endif

namespace tarnwell {

namespace {

enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2, kHandled = 3 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kTemporaryPathBytes]{};
};

// Initialised at compile time (all zero, so in .bss): a constructor run at
// start would write each slot's state, one page apart, and so fault in the
// whole megabyte before main.
constinit Slot slots[kTemporarySlots];

// Creations under way, and whether removal has begun (then none may start).
std::atomic<int> creating{0};
std::atomic<bool> removing{false};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

}  // namespace

int RegisterTemporary(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= kTemporaryPathBytes) return -1;
    for (size_t i = 0; i < kTemporarySlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slots[i].path, path, length + 1);
            slots[i].state.store(kActive);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void UnregisterTemporary(int slot) {
    if (slot < 0 || slot >= static_cast<int>(kTemporarySlots)) return;
    int expected = kActive;
    // A slot a handler has taken stays taken: its name may be in use there.
    slots[slot].state.compare_exchange_strong(expected, kFree);
}

TemporaryCreation::TemporaryCreation() {
    creating.fetch_add(1);
    started_ = !removing.load();
    if (!started_) creating.fetch_sub(1);
}

TemporaryCreation::~TemporaryCreation() {
    if (started_) creating.fetch_sub(1);
}

void ForEachTemporary(void (*remove)(const char* path), void (*pause)()) {
    removing.store(true);
    for (int look = 0; look < 2000 && creating.load() != 0; ++look) pause();
    for (Slot& slot : slots) {
        int expected = kActive;
        if (slot.state.compare_exchange_strong(expected, kHandled)) remove(slot.path);
    }
}

namespace {

// The seed of a thread's temporary names: on POSIX one call for the
// system's entropy (a std::random_device costs more to set up than the
// whole name), else, or where that call fails, a std::random_device.
std::seed_seq::result_type NameSeed([[maybe_unused]] unsigned part) {
#ifndef _WIN32
    static thread_local uint32_t words[4];
    static thread_local bool drawn = getentropy(words, sizeof words) == 0;
    if (drawn) return words[part % 4];
#endif
    static thread_local std::random_device device;
    return device();
}

}  // namespace

std::string RandomTemporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator = [] {
        std::seed_seq seed{NameSeed(0), NameSeed(1), NameSeed(2), NameSeed(3)};
        return std::mt19937_64(seed);
    }();
    std::string name = ".tarnwell-";
    for (int i = 0; i < 6; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
    return name + ".tmp";
}

}  // namespace tarnwell
