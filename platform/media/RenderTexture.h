#pragma once
// A render target: a texture that a video player or a camera draws into. A window keeps it on
// the GPU as well, where cameras draw into it.
#include "platform/core/Texture.h"

namespace kelvo {

enum class TextureWrap { Repeat, Clamp };
enum class TextureFilter { Point, Bilinear, Trilinear };

class RenderTexture : public Texture {
public:
    // 32-bit colour with alpha (RGBA8); depth bits 0 means no depth buffer.
    RenderTexture(int w, int h, int depthBits = 0) : Texture(w, h), depthBits(depthBits) {}

    int depthBits = 0;
    // Set to have the window copy what the GPU drew into `pixels` after the next frame that
    // draws into this target; the window clears it and marks the texture changed.
    bool readBackRequested = false;
    TextureWrap wrap = TextureWrap::Clamp;
    TextureFilter filter = TextureFilter::Bilinear;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

}  // namespace kelvo
