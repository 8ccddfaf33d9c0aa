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
// a name is removed at most once. Async-signal-safe when `remove` is.
void ForEachTemporary(void (*remove)(const char* path));

// A fresh random temporary name, ".tarnwell-XXXXXX.tmp" (six letters and
// digits).
std::string RandomTemporaryName();

}  // namespace tarnwell
