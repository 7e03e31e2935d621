#pragma once
// Draws an InterfaceBatch over the frame: one draw call per run, alpha blended, clipped by
// scissor rectangles.
#include <epoxy/gl.h>

#include "platform/window/GlProgram.h"
#include "platform/window/GlTextures.h"
#include "platform/window/InterfaceBatch.h"

namespace kelvo {

class GlInterfacePass {
public:
    GlInterfacePass();
    ~GlInterfacePass();
    GlInterfacePass(const GlInterfacePass&) = delete;
    GlInterfacePass& operator=(const GlInterfacePass&) = delete;

    // The part `area` of the canvas (in canvas units) covers the viewport of pixelWidth x
    // pixelHeight; `atlas` is what runs without a texture sample.
    void Draw(const InterfaceBatch& batch, GlTextures& textures, const TexturePtr& atlas, const ScreenRectangle& area,
              int pixelWidth, int pixelHeight);
    // Draw calls of the last Draw.
    int DrawCalls() const { return drawCalls; }

private:
    GlProgram program;
    GLuint vao = 0, vbo = 0;
    GLint originUniform = -1, sizeUniform = -1;
    int drawCalls = 0;
};

}  // namespace kelvo
