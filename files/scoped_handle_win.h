// A Win32 kernel handle (file, process, event, ...) that is closed when its
// owner goes, for the `*_win.cpp` files. Both null and INVALID_HANDLE_VALUE
// mean "no handle", as the functions that make handles use either.
#pragma once

#include <windows.h>

namespace tarnwell {

class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~ScopedHandle() { Close(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Gives the handle up to a new owner; this one then holds none.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes the handle now, for callers that need to know whether closing
    // worked (a file's last write errors can come back there). True when
    // there was no handle.
    bool Close() {
        if (!valid()) return true;
        return CloseHandle(release()) != 0;
    }
    void reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

}  // namespace tarnwell
