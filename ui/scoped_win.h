// Scoped owners of GDI and USER handles: each one undoes in its destructor
// what its constructor did, so no early return leaks a device context, leaves
// an object selected or forgets to delete one.
#pragma once

#include <windows.h>

namespace tarnwell::ui {

// A window's device context from GetDC, released with ReleaseDC.
class ScopedGetDC {
public:
    explicit ScopedGetDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedGetDC() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A memory device context compatible with another, deleted with DeleteDC.
class ScopedMemoryDC {
public:
    explicit ScopedMemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~ScopedMemoryDC() {
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    ScopedMemoryDC(const ScopedMemoryDC&) = delete;
    ScopedMemoryDC& operator=(const ScopedMemoryDC&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// An object selected into a device context; the one it replaced is selected
// back. Selecting into a null context does nothing.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc != nullptr ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelectObject() {
        if (dc_ != nullptr && previous_ != nullptr) SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A GDI object (bitmap, palette, brush, ...) owned until it goes away, then
// deleted with DeleteObject.
template <typename Handle>
class ScopedGdiObj {
public:
    explicit ScopedGdiObj(Handle object) : object_(object) {}
    ~ScopedGdiObj() {
        if (object_ != nullptr) DeleteObject(object_);
    }
    ScopedGdiObj(const ScopedGdiObj&) = delete;
    ScopedGdiObj& operator=(const ScopedGdiObj&) = delete;
    Handle get() const { return object_; }

private:
    Handle object_;
};

}  // namespace tarnwell::ui
