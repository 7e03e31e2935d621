#pragma once
// The interface of one frame as GPU-ready triangles: coloured, textured quads in canvas units
// (origin at the bottom left), grouped into runs that share a texture and a clip rectangle, so
// that each run is one draw call.
#include <cstdint>
#include <vector>

#include "platform/core/Element.h"
#include "platform/core/Math.h"
#include "platform/core/Texture.h"
#include "platform/window/FrameDigest.h"

namespace kelvo {

struct UiVertex {
    float x, y, u, v;
    std::uint8_t r, g, b, a;
};

struct UiRun {
    TexturePtr texture;  // null: the glyph atlas
    ScreenRectangle clip;
    bool clipped = false;
    std::size_t first = 0, count = 0;  // vertices
};

struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // at the bottom left and the top right corner
};

class InterfaceBatch {
public:
    void Clear();
    // A quad over `rect`; `texture` null samples the atlas at `uv`.
    void Quad(const ScreenRectangle& rect, const UvRect& uv, Color color, const TexturePtr& texture);
    // Later quads are clipped to `rect` within the current clip.
    void PushClip(const ScreenRectangle& rect);
    void PopClip();

    const std::vector<UiVertex>& Vertices() const { return vertices; }
    const std::vector<UiRun>& Runs() const { return runs; }
    // What the batch draws, into a frame digest: its vertices, and each run's texture (with its
    // revision) and clip.
    void MixInto(FrameDigest& digest) const;

private:
    std::vector<UiVertex> vertices;
    std::vector<UiRun> runs;
    std::vector<ScreenRectangle> clips;
};

}  // namespace kelvo
