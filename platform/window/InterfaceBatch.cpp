/*
 * Collects rectangles as plain triangle vertices and notes in runs which stretch of them shares a
 * texture and clip. The caller clears the batch, pushes clips around what they should cut, and
 * adds quads in painting order, since later vertices land later in the list. The clip stack shapes
 * only quads added while a clip is on it. The finished batch can be hashed to tell whether the
 * picture changed.
 */
#include "platform/window/InterfaceBatch.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

// Clamps first so that the cast cannot wrap: 1.2 gives 255, and 0.5 gives 127.5, which rounds to
// 128.
std::uint8_t Channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Two unclipped states match whatever their rectangles hold.
bool SameClip(const UiRun& run, bool clipped, const ScreenRectangle& clip) {
    if (run.clipped != clipped) return false;
    return !clipped || (run.clip.x == clip.x && run.clip.y == clip.y && run.clip.width == clip.width &&
                        run.clip.height == clip.height);
}

}  // namespace

void InterfaceBatch::Clear() {
    vertices.clear();
    runs.clear();
    clips.clear();
}

void InterfaceBatch::Quad(const ScreenRectangle& rect, const UvRect& uv, Color color, const TexturePtr& texture) {
    if (rect.width <= 0 || rect.height <= 0 || color.a <= 0) return;
    const bool clipped = !clips.empty();
    const ScreenRectangle clip = clipped ? clips.back() : ScreenRectangle{};
    // Quads wholly outside the clip (the rows of a long list out of view) are left out.
    if (clipped && (clip.width <= 0 || clip.height <= 0 || rect.x >= clip.x + clip.width || rect.x + rect.width <= clip.x ||
                    rect.y >= clip.y + clip.height || rect.y + rect.height <= clip.y))
        return;
    // Only the last run is compared, so painting order survives: textures A, B, A make three runs.
    // The run must open before its vertices are pushed, as it stores the current vertex count as
    // its start.
    if (runs.empty() || runs.back().texture != texture || !SameClip(runs.back(), clipped, clip))
        runs.push_back({texture, clip, clipped, vertices.size(), 0});
    const std::uint8_t r = Channel(color.r), g = Channel(color.g), b = Channel(color.b), a = Channel(color.a);
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    const UiVertex corners[4] = {{x0, y0, uv.u0, uv.v0, r, g, b, a}, {x1, y0, uv.u1, uv.v0, r, g, b, a},
                                 {x1, y1, uv.u1, uv.v1, r, g, b, a}, {x0, y1, uv.u0, uv.v1, r, g, b, a}};
    for (int i : {0, 1, 2, 0, 2, 3}) vertices.push_back(corners[i]);
    runs.back().count += 6;
}

void InterfaceBatch::PushClip(const ScreenRectangle& rect) {
    ScreenRectangle clip = rect;
    if (!clips.empty()) {
        const ScreenRectangle& outer = clips.back();
        float x0 = std::max(clip.x, outer.x), y0 = std::max(clip.y, outer.y);
        float x1 = std::min(clip.x + clip.width, outer.x + outer.width);
        float y1 = std::min(clip.y + clip.height, outer.y + outer.height);
        // Clips that do not overlap leave a size of zero. That entry still goes on the stack, so
        // each push keeps its pop, and Quad drops what falls under it.
        clip = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clips.push_back(clip);
}

void InterfaceBatch::PopClip() {
    if (!clips.empty()) clips.pop_back();
}

void InterfaceBatch::MixInto(FrameDigest& digest) const {
    digest.Mix(vertices.data(), vertices.size() * sizeof(UiVertex));
    for (const UiRun& run : runs) {
        // The pointer alone would miss new pixels in the same texture, hence the revision beside
        // it.
        digest.MixValue(run.texture.get());
        digest.MixValue(run.texture ? run.texture->revision : 0);
        digest.MixValue(run.clipped);
        digest.MixValue(run.clip);
    }
}

}  // namespace kelvo
