#pragma once
// Pictures of the interfaces drawn in 3D: each world canvas's sub-tree is laid out by the
// interface drawing (texts, images, raw images, controls, clips, in hierarchy order) and drawn by
// the interface pass into a texture of its own, which the scene renderer puts on the canvas's
// plane. The picture has the canvas's layout size in pixels (at most maxSide on its longer side)
// and is drawn again only when what it shows changed. Its colours are premultiplied by alpha.
#include <cstdint>
#include <unordered_map>

#include "platform/core/Element.h"
#include "platform/ui/InterfaceInput.h"
#include "platform/window/FontLibrary.h"
#include "platform/window/FrameDigest.h"
#include "platform/window/GlInterfacePass.h"
#include "platform/window/GlTextures.h"
#include "platform/window/InterfaceDrawing.h"

namespace kelvo {

class WorldCanvasPictures {
public:
    static constexpr int maxSide = 2048;

    WorldCanvasPictures(GlTextures& textures, FontLibrary& fonts, GlInterfacePass& pass);

    // Lays out the canvas for this frame and mixes what it shows into `digest`; returns the
    // texture that shows it once Draw has run, or null when the canvas has no area.
    TexturePtr Prepare(const Element& canvas, const InterfaceInput* input, double realTime, FrameDigest& digest);
    // Draws the pictures prepared since the last call whose content changed, and lets go of the
    // pictures of canvases not prepared since then; returns the draw calls.
    int Draw();

private:
    struct Picture {
        TexturePtr texture;
        InterfaceBatch batch;
        ScreenRectangle area;
        std::uint64_t wanted = 0, shown = 0;
        bool prepared = false;
    };

    GlTextures& textures;
    FontLibrary& fonts;
    GlInterfacePass& pass;
    InterfaceDrawing drawing;
    std::unordered_map<const Element*, Picture> pictures;
};

}  // namespace kelvo
