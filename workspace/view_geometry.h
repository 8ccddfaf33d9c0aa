// Geometry of the picture view: where the picture is drawn, how far it may be
// panned, how a resize moves a panned view, and where the rectangle overlay
// puts its tiles, both all at once and in the top-to-bottom scan. The window
// code only draws what these functions say.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnwell {

// Picture pixel (scrollX, scrollY) is drawn at this client position, below the
// tab strip.
constexpr int32_t kViewLeft = 5;
constexpr int32_t kViewTop = 30;
constexpr int32_t kTileSide = 16;
constexpr int32_t kScanStep = 16;      // rows the scan advances per step
constexpr int32_t kScanStepMs = 20;    // pause after each step
constexpr int32_t kBandHeight = 10;
constexpr int32_t kBandLastOffset = 496;  // the band shows while offset < 500
constexpr int32_t kTileAlpha = 70;

struct Extent {
    int32_t width = 0;
    int32_t height = 0;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

inline bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// The part of a picture that is painted in a client area of W x H:
// min(W - 10, picture width) by min(H - 35, picture height), never below 0.
Extent PaintedExtent(int32_t clientWidth, int32_t clientHeight, int32_t pictureWidth, int32_t pictureHeight);

// One axis of a drag step. `visible` is clientWidth - 5 (or clientHeight - 30);
// the origin moves by anchor - mouse and is held to 0..size - visible. When the
// picture fits (visible >= size) the origin is left alone.
int32_t PanAxis(int32_t scroll, int32_t anchor, int32_t mouse, int32_t visible, int32_t size);

// Keyboard panning (the Preview): an arrow key moves the view by a line of
// kPanLineStep pixels, Page Up and Page Down by a page, the visible extent
// less one line, so that a line of what was shown stays in view.
constexpr int32_t kPanLineStep = 32;
int32_t PanPageStep(int32_t visible);
// One axis moved by `delta` and held to 0..size - visible (0 when the whole
// picture fits).
int32_t PanAxisBy(int32_t scroll, int32_t delta, int32_t visible, int32_t size);

// One axis of a resize from `oldClient` to `newClient`: a non-zero origin
// keeps the same picture column (row) at the right (bottom) edge, never
// going below 0; an origin at 0 stays there.
int32_t ResizeAxis(int32_t scroll, int32_t oldClient, int32_t newClient);

// Top-left corner, in displayed picture pixels (row 0 at the top), of the
// tile for a sample at `column` and stored row `row`: the sampler counts rows
// from the bottom of the picture, so the tile's top edge is at
// pictureHeight - 16 * (row + 1), over the pixels that were sampled.
Point TilePosition(int32_t column, int32_t row, int32_t pictureHeight);

struct TileCell {
    int32_t column = 0;
    int32_t row = 0;  // stored (bottom-up) row, as the sampler gives it
};

// The static overlay: client positions of the tiles that lie wholly inside
// the painted area of the scrolled view, in sample order. A tile that the edge
// of the painted area would cut, or that starts left of scrollX or above
// scrollY, is left out.
std::vector<Point> StaticTilePositions(const std::vector<TileCell>& cells, int32_t pictureHeight, int32_t scrollX,
                                       int32_t scrollY, int32_t clientWidth, int32_t clientHeight);

// One step of the scan over the unscrolled picture.
struct ScanStep {
    int32_t offset = 0;          // picture row the step reaches
    std::vector<Point> tiles;    // client positions of the tiles blended at this step
    bool band = false;           // the band is drawn at (5, 30 + offset)
    int32_t copyRows = 0;        // rows copied back from `offset` down to the bottom
};

// The scan for a picture of `pictureHeight` rows: offsets 0, 16, ... up to
// the height. At each step a tile whose top edge t satisfies
// offset - 32 < t <= offset is blended (for tops on the 16-row grid that is
// offset - 16 <= t <= offset); the band shows for offsets below 500.
std::vector<ScanStep> ScanSteps(const std::vector<TileCell>& cells, int32_t pictureHeight);

}  // namespace tarnwell
