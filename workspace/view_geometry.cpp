// View geometry: painted extent, pan and resize rules, tile placement.
#include "workspace/view_geometry.h"

#include <algorithm>

namespace tarnwell {

Extent PaintedExtent(int32_t clientWidth, int32_t clientHeight, int32_t pictureWidth, int32_t pictureHeight) {
    // A client too small for the margins paints nothing (a negative extent
    // would draw the picture mirrored).
    return {std::max(0, std::min(clientWidth - 2 * kViewLeft, pictureWidth)),
            std::max(0, std::min(clientHeight - kViewTop - kViewLeft, pictureHeight))};
}

int32_t PanAxis(int32_t scroll, int32_t anchor, int32_t mouse, int32_t visible, int32_t size) {
    if (visible >= size) return scroll;
    scroll += anchor - mouse;
    if (scroll < 0) scroll = 0;
    if (scroll + visible > size) scroll = size - visible;
    return scroll;
}

int32_t PanPageStep(int32_t visible) { return std::max(kPanLineStep, visible - kPanLineStep); }

int32_t PanAxisBy(int32_t scroll, int32_t delta, int32_t visible, int32_t size) {
    return std::clamp(scroll + delta, 0, std::max(0, size - visible));
}

int32_t ResizeAxis(int32_t scroll, int32_t oldClient, int32_t newClient) {
    if (scroll == 0) return 0;
    return std::max(0, scroll + oldClient - newClient);
}

Point TilePosition(int32_t column, int32_t row, int32_t pictureHeight) {
    return {kTileSide * column, pictureHeight - kTileSide * (row + 1)};
}

std::vector<Point> StaticTilePositions(const std::vector<TileCell>& cells, int32_t pictureHeight, int32_t scrollX,
                                       int32_t scrollY, int32_t clientWidth, int32_t clientHeight) {
    std::vector<Point> positions;
    const int32_t right = clientWidth - 2 * kViewLeft;
    const int32_t bottom = clientHeight - kViewTop - kViewLeft;
    for (const TileCell& cell : cells) {
        const Point p = TilePosition(cell.column, cell.row, pictureHeight);
        const bool inside = p.x >= scrollX && p.y >= scrollY && p.x + kTileSide - scrollX <= right &&
                            p.y + kTileSide - scrollY <= bottom;
        if (inside) positions.push_back({kViewLeft + p.x - scrollX, kViewTop + p.y - scrollY});
    }
    return positions;
}

std::vector<ScanStep> ScanSteps(const std::vector<TileCell>& cells, int32_t pictureHeight) {
    std::vector<ScanStep> steps;
    for (int32_t offset = 0; offset <= pictureHeight; offset += kScanStep) {
        ScanStep step;
        step.offset = offset;
        for (const TileCell& cell : cells) {
            const Point p = TilePosition(cell.column, cell.row, pictureHeight);
            // Tops are multiples of 16 only when the side is: a tile is drawn at
            // the step that reaches its top and at the next one, which leaves
            // it whole behind the band either way.
            if (offset - 2 * kScanStep < p.y && p.y <= offset) step.tiles.push_back({kViewLeft + p.x, kViewTop + p.y});
        }
        step.band = offset <= kBandLastOffset;
        step.copyRows = pictureHeight - offset;
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace tarnwell
