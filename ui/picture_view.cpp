// GDI drawing of the picture view. The geometry (extent, tile positions, scan
// steps) comes from workspace/view_geometry; this file only draws it.
#include "ui/picture_view.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "resources/resource.h"
#include "ui/app.h"
#include "ui/scoped_win.h"
#include "workspace/view_geometry.h"

namespace tarnwell::ui {

namespace {

std::vector<TileCell> SampleCells(const Picture& picture) {
    std::vector<TileCell> cells;
    const size_t count = std::min(picture.samples.size(), static_cast<size_t>(std::max(picture.sampleCount, 0)));
    cells.reserve(count);
    for (size_t i = 0; i < count; ++i) cells.push_back({picture.samples[i].column, picture.samples[i].row});
    return cells;
}

Extent ClientSize(HWND window) {
    RECT rc{};
    GetClientRect(window, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

// A memory device context with one bitmap selected into it. Members go away
// in reverse order: the bitmap is selected out before the context is deleted.
class MemoryDc {
public:
    MemoryDc(HDC target, HBITMAP bitmap) : dc_(target), selected_(dc_.get(), bitmap) {}
    HDC get() const { return dc_.get(); }

private:
    ScopedMemoryDC dc_;
    ScopedSelectObject selected_;
};

// The green tile, bitmap 133, as a 32 x 32 section.
HBITMAP LoadTileBitmap() {
    return static_cast<HBITMAP>(
        LoadImageA(App().instance, MAKEINTRESOURCEA(IDB_TILE), IMAGE_BITMAP, 32, 32, LR_CREATEDIBSECTION));
}

// Everything the overlay draws with: the tab control's device context, the
// picture and the tile, each in a memory device context. Members go away in
// reverse order, so the memory contexts let go of their bitmaps first.
class OverlayCanvas {
public:
    explicit OverlayCanvas(const Picture& picture)
        : target_(App().tabControl),
          tile_(LoadTileBitmap()),
          picture_(target_.get(), static_cast<HBITMAP>(picture.deviceBitmap)),
          tileDc_(target_.get(), tile_.get()) {}

    bool ready() const {
        return target_.get() != nullptr && tile_.get() != nullptr && picture_.get() != nullptr &&
               tileDc_.get() != nullptr;
    }

    // The tile's top-left 16 x 16 pixels, blended with constant alpha 70 and
    // stretched to width x height at (x, y).
    void Blend(int x, int y, int width, int height) const {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, kTileAlpha, 0};
        AlphaBlend(target_.get(), x, y, width, height, tileDc_.get(), 0, 0, kTileSide, kTileSide, blend);
    }
    // The picture's rows from `fromRow` on, full width, back to their place.
    void CopyRows(int fromRow, int rows, int width) const {
        if (rows > 0) {
            BitBlt(target_.get(), kViewLeft, kViewTop + fromRow, width, rows, picture_.get(), 0, fromRow, SRCCOPY);
        }
    }

private:
    ScopedGetDC target_;
    ScopedGdiObj<HBITMAP> tile_;
    MemoryDc picture_;
    MemoryDc tileDc_;
};

void ScanRectangles(const OverlayCanvas& canvas, const Picture& picture) {
    const int32_t side = picture.infoHeader.biHeight;
    for (const ScanStep& step : ScanSteps(SampleCells(picture), side)) {
        for (const Point& p : step.tiles) canvas.Blend(p.x, p.y, kTileSide, kTileSide);
        if (step.band) canvas.Blend(kViewLeft, kViewTop + step.offset, side, kBandHeight);
        Sleep(kScanStepMs);
        canvas.CopyRows(step.offset, step.copyRows, picture.infoHeader.biWidth);
    }
}

void ShowStaticRectangles(const OverlayCanvas& canvas, const Picture& picture, const PictureTab& tab) {
    const Extent client = ClientSize(App().mainWindow);
    for (const Point& p : StaticTilePositions(SampleCells(picture), picture.infoHeader.biHeight, tab.scrollX,
                                              tab.scrollY, client.width, client.height)) {
        canvas.Blend(p.x, p.y, kTileSide, kTileSide);
    }
}

// The tab control's paint, then the current picture (and its static tiles)
// drawn again over whatever the tab control filled.
LRESULT CALLBACK TabControlPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_PAINT) {
        PictureTab* tab = App().pictures.CurrentTab();
        if (tab != nullptr) {
            PaintPicture(*tab->picture, *tab);
            if (tab->showRectangles) DrawRectangles(*tab->picture, *tab, false);
        }
    }
    return result;
}

constexpr UINT_PTR kTabControlSubclass = 1;

}  // namespace

void KeepPictureOverTabControl() {
    if (App().tabControl != nullptr) SetWindowSubclass(App().tabControl, TabControlPaint, kTabControlSubclass, 0);
}

void PaintPicture(const Picture& picture, const PictureTab& tab) {
    if (picture.deviceBitmap == nullptr) return;
    HBITMAP bitmap = static_cast<HBITMAP>(picture.deviceBitmap);
    BITMAP bm{};
    if (GetObjectA(bitmap, sizeof bm, &bm) == 0) return;
    ScopedGetDC window(App().mainWindow);
    if (window.get() == nullptr) return;
    MemoryDc source(window.get(), bitmap);
    const Extent client = ClientSize(App().mainWindow);
    const Extent painted = PaintedExtent(client.width, client.height, bm.bmWidth, bm.bmHeight);
    if (source.get() == nullptr || painted.width <= 0 || painted.height <= 0) return;
    BitBlt(window.get(), kViewLeft, kViewTop, painted.width, painted.height, source.get(), tab.scrollX, tab.scrollY,
           SRCCOPY);
    // The tab control lies over the whole client area, and a repaint of the
    // main window reaches it too; some tab controls fill their display area
    // when they paint. The painted area is the picture's: take it out of
    // whatever the tab control still has to paint.
    RECT area{kViewLeft, kViewTop, kViewLeft + painted.width, kViewTop + painted.height};
    ValidateRect(App().tabControl, &area);
}

void DrawRectangles(const Picture& picture, const PictureTab& tab, bool animated) {
    if (picture.deviceBitmap == nullptr) return;
    OverlayCanvas canvas(picture);
    if (!canvas.ready()) return;
    if (animated) {
        ScanRectangles(canvas, picture);
    } else {
        ShowStaticRectangles(canvas, picture, tab);
    }
}

}  // namespace tarnwell::ui
