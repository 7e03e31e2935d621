#pragma once
// GPU copies of textures: each texture is uploaded when first drawn and again whenever its
// revision changes; the copy of a texture that no longer exists is freed. A texture whose pixels
// do not match its size draws as magenta, with one log line naming it.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include <epoxy/gl.h>

#include "platform/core/Texture.h"

namespace kelvo {

class GlTextures {
public:
    GlTextures();
    ~GlTextures();
    GlTextures(const GlTextures&) = delete;
    GlTextures& operator=(const GlTextures&) = delete;

    // The GL texture for `texture`, uploaded if needed; the magenta one for null or bad pixels.
    GLuint Get(const TexturePtr& texture);
    GLuint Magenta() const { return magenta; }
    // For materials without a texture.
    GLuint White() const { return white; }
    // The framebuffer that draws into `texture` (with a depth buffer), made on first use. What is
    // drawn there stays the texture's picture until its pixels change again.
    GLuint Target(const TexturePtr& texture);
    // Copies what the GPU holds of a target into its pixels (and marks it changed).
    void ReadBack(const TexturePtr& texture);
    // Frees the copies of textures that are gone; once a frame.
    void Collect();
    std::size_t Count() const { return copies.size(); }
    // Uploads since the start (for tests and benchmarks).
    std::uint64_t Uploads() const { return uploads; }

private:
    struct Copy {
        std::weak_ptr<Texture> source;
        GLuint id = 0;
        std::uint64_t revision = 0;
        int width = 0, height = 0;
        GLuint framebuffer = 0, depth = 0;
        int depthWidth = 0, depthHeight = 0;
    };
    static void Free(Copy& copy);
    std::unordered_map<const Texture*, Copy> copies;
    std::unordered_set<const Texture*> reported;
    GLuint magenta = 0, white = 0;
    std::uint64_t uploads = 0;
};

}  // namespace kelvo
