// The picture view in GDI: the current picture painted below the tab strip at
// its tab's scroll origin, and the sampled rectangles blended over it as
// translucent green tiles, all at once or in a top-to-bottom scan.
#pragma once

#include "workspace/picture_list.h"

namespace tarnwell::ui {

// Draws the picture into the main window at (5, 30) from the tab's scroll
// origin. Draws nothing for a picture without a device bitmap.
void PaintPicture(const Picture& picture, const PictureTab& tab);

// Blends the sample tiles onto the tab control: animated, a one-time scan of
// the unscrolled picture (holds the thread until it is over); static, every
// tile that lies wholly inside the painted area of the scrolled view.
void DrawRectangles(const Picture& picture, const PictureTab& tab, bool animated);

// The tab control lies over the whole client area and may fill it when it
// paints; from this call on, each of its paints is followed by the current
// picture's. Installing it again changes nothing.
void KeepPictureOverTabControl();

}  // namespace tarnwell::ui
