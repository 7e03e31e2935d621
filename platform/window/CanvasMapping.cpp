/*
 * Computes the scale from window pixels to canvas units and the canvas size that results.
 */
#include "platform/window/CanvasMapping.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

CanvasMapping MapCanvas(int pixelWidth, int pixelHeight, Vec2 referenceResolution, float match) {
    const float w = static_cast<float>(std::max(1, pixelWidth)), h = static_cast<float>(std::max(1, pixelHeight));
    const float refW = referenceResolution.x > 0 ? referenceResolution.x : 1080;
    const float refH = referenceResolution.y > 0 ? referenceResolution.y : 1920;
    const float t = std::clamp(match, 0.0f, 1.0f);
    // For a 1080 x 1920 reference, a 540 x 3840 window at match 0.5 gives -0.5 + 0.5 = 0: scale 1.
    const float logScale = std::log2(w / refW) * (1 - t) + std::log2(h / refH) * t;
    CanvasMapping m;
    // Keeps the divisions below away from zero.
    m.scale = std::max(1e-4f, std::exp2(logScale));
    m.canvasWidth = std::max(1, static_cast<int>(std::lround(w / m.scale)));
    m.canvasHeight = std::max(1, static_cast<int>(std::lround(h / m.scale)));
    return m;
}

}  // namespace kelvo
