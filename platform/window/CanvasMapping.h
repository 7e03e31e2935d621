#pragma once
// How the scenes' reference layout meets a window: the canvas scaler's rule scales the reference
// resolution by the window's width, its height, or a blend of the two (in log space, so that
// halving one side and doubling the other cancel out); the canvas is the window in those units.
#include "platform/core/Math.h"

namespace kelvo {

struct CanvasMapping {
    float scale = 1;  // window pixels per canvas unit
    int canvasWidth = 0, canvasHeight = 0;
};

// `match` 0 follows the width, 1 the height. A degenerate window (0 or 1 pixel) still gives a
// canvas of at least 1 x 1 unit and a positive scale.
CanvasMapping MapCanvas(int pixelWidth, int pixelHeight, Vec2 referenceResolution, float match);

}  // namespace kelvo
