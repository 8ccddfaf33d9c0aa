// MappedFile on POSIX systems: mmap, and a SIGBUS guard for files cut
// shorter while mapped.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "files/mapped_file.h"

namespace tarnwell {

namespace {

// The live mappings the guard knows: plain atomics, read by the signal
// handler without a lock. A mapping that finds no free record is not made.
struct GuardedRange {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

constexpr int kGuardedRanges = 64;
GuardedRange ranges[kGuardedRanges];
uintptr_t pageBytes = 4096;
struct sigaction previousBusAction {};

// For a fault inside a guarded mapping: zeros from the faulting page to the
// mapping's end, in place of the pages the file no longer holds, and the
// mapping marked; the faulting access then reads a zero. Any other SIGBUS
// goes where it went before the guard.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (GuardedRange& range : ranges) {
        const uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end) continue;
        const uintptr_t page = at & ~(pageBytes - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        range.cut.store(true, std::memory_order_release);
        return;
    }
    if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 && previousBusAction.sa_sigaction != nullptr) {
        previousBusAction.sa_sigaction(signal, info, context);
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
    } else {
        // The former disposition back: the access faults again and ends the
        // program as it would have without the guard.
        sigaction(SIGBUS, &previousBusAction, nullptr);
    }
}

bool InstallGuard() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        const long page = sysconf(_SC_PAGESIZE);
        if (page > 0) pageBytes = static_cast<uintptr_t>(page);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGBUS, &action, &previousBusAction) == 0;
    });
    return installed;
}

// A free record for [begin, end); -1 when every record is taken.
int Guard(uintptr_t begin, uintptr_t end) {
    for (int k = 0; k < kGuardedRanges; ++k) {
        uintptr_t expected = 0;
        if (ranges[k].begin.compare_exchange_strong(expected, begin, std::memory_order_acq_rel)) {
            ranges[k].cut.store(false, std::memory_order_relaxed);
            ranges[k].end.store(end, std::memory_order_release);
            return k;
        }
    }
    return -1;
}

}  // namespace

std::shared_ptr<MappedFile> MappedFile::Map(std::FILE* f, uint64_t size) {
    if (f == nullptr || size == 0 || size > SIZE_MAX / 2 || !InstallGuard()) return nullptr;
    const size_t bytes = static_cast<size_t>(size);
    // Read-only while the pages are brought in at once (a writable private
    // mapping would copy each page), then writable: a page written is this
    // copy's own.
    void* data = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(f), 0);
    if (data == MAP_FAILED) return nullptr;
    if (mprotect(data, bytes, PROT_READ | PROT_WRITE) != 0) {
        munmap(data, bytes);
        return nullptr;
    }
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const int slot = Guard(begin, begin + bytes);
    if (slot < 0) {
        munmap(data, bytes);
        return nullptr;
    }
    return std::shared_ptr<MappedFile>(new MappedFile(static_cast<uint8_t*>(data), bytes, slot));
}

MappedFile::~MappedFile() {
    GuardedRange& range = ranges[slot_];
    range.end.store(0, std::memory_order_release);
    munmap(data_, size_);
    range.begin.store(0, std::memory_order_release);
}

bool MappedFile::Cut() const { return ranges[slot_].cut.load(std::memory_order_acquire); }

}  // namespace tarnwell
