// The names of the temporary files that FileWriters have open, kept where a
// signal handler may read them: fixed slots of fixed buffers whose states
// change only by atomic operations, so reading them takes no lock and
// allocates nothing.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwell {

constexpr size_t kTemporarySlots = 256;
constexpr size_t kTemporaryPathBytes = 4096;

// Records `path` (a NUL-terminated name shorter than kTemporaryPathBytes) and
// returns its slot, or -1 when the name is too long or every slot is taken
// (the file is then written all the same, only not removed on a signal).
int RegisterTemporary(const char* path);
// Forgets the name in `slot` (from RegisterTemporary; -1 is ignored).
void UnregisterTemporary(int slot);
// Calls `remove` once for every recorded name and marks each as handled, so
// a name is removed at most once. First it stops new creations and waits
// (calling `pause` between looks, for at most about two thousand of them)
// until none is under way, since a file created on another thread is not
// recorded yet. Async-signal-safe when `remove` and `pause` are.
void ForEachTemporary(void (*remove)(const char* path), void (*pause)());

// Brackets the creation of one temporary file and the recording of its name.
// A handler that removes temporaries runs on whichever thread the signal
// reaches (on Windows, on a thread of its own), so it must not look at the
// names while another thread has created a file and not yet recorded it.
// started() is false once removal has begun: then nothing may be created.
class TemporaryCreation {
public:
    TemporaryCreation();
    ~TemporaryCreation();
    TemporaryCreation(const TemporaryCreation&) = delete;
    TemporaryCreation& operator=(const TemporaryCreation&) = delete;
    bool started() const { return started_; }

private:
    bool started_;
};

// A fresh random temporary name, ".tarnwell-XXXXXX.tmp" (six letters and
// digits).
std::string RandomTemporaryName();

}  // namespace tarnwell
