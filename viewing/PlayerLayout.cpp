/*
 * Works out the player's template name, texture size and marker scale from two scale factors,
 * treating scaleX below scaleY as portrait.
 */
#include "viewing/PlayerLayout.h"

#include <cmath>

namespace kelvo::viewing {

namespace {
constexpr float pixelsPerUnit = 600;
constexpr int largestSide = 4096;

// The range is tested on the float, because casting NaN or an oversized float to int is undefined.
// 0.5 gives 300 pixels, 10 gives 4096.
int Side(float scale) {
    const float pixels = scale * pixelsPerUnit;
    if (!std::isfinite(pixels) || pixels < 1) return 1;
    if (pixels > largestSide) return largestSide;
    return static_cast<int>(pixels);
}
}  // namespace

std::string PlayerTemplateFor(float scaleX, float scaleY) {
    return scaleX < scaleY ? "PlayerKelvoVert" : "PlayerKelvoHor";
}

TextureSize PlayerTextureSize(float scaleX, float scaleY) { return {Side(scaleX), Side(scaleY)}; }

Vec3 PlayerScale(float scaleX, float scaleY) {
    if (scaleX >= scaleY || scaleX == 0) return {scaleX, scaleY, 0};
    return {1, 1 / scaleX, 0};
}

}  // namespace kelvo::viewing
