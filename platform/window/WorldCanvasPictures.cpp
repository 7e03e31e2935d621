#include "platform/window/WorldCanvasPictures.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

WorldCanvasPictures::WorldCanvasPictures(GlTextures& cache, FontLibrary& fontLibrary, GlInterfacePass& interfacePass)
    : textures(cache), fonts(fontLibrary), pass(interfacePass), drawing(fontLibrary) {}

TexturePtr WorldCanvasPictures::Prepare(const Element& canvas, const InterfaceInput* input, double realTime,
                                        FrameDigest& digest) {
    // Its graphics lie in its rectangle as on a screen; the picture has the rectangle's own size
    // (before the canvas's scale, which its place in the scene applies).
    const ScreenRectangle area = canvas.ScreenRect();
    const float width = std::abs(canvas.RectWidth()), height = std::abs(canvas.RectHeight());
    if (area.width <= 0 || area.height <= 0 || !std::isfinite(width * height) || width <= 0 || height <= 0) return nullptr;
    const float shrink = std::min(1.0f, static_cast<float>(maxSide) / std::max(width, height));
    const int pixelWidth = std::clamp(static_cast<int>(std::lround(width * shrink)), 1, maxSide);
    const int pixelHeight = std::clamp(static_cast<int>(std::lround(height * shrink)), 1, maxSide);
    Picture& picture = pictures[&canvas];
    if (!picture.texture || picture.texture->width != pixelWidth || picture.texture->height != pixelHeight) {
        picture.texture = std::make_shared<Texture>(pixelWidth, pixelHeight);
        picture.texture->name = "picture of " + canvas.name;
        picture.shown = 0;
    }
    picture.area = area;
    picture.prepared = true;
    // Texts are rasterised for the finer of the two directions.
    const float scale = std::max(static_cast<float>(pixelWidth) / area.width, static_cast<float>(pixelHeight) / area.height);
    drawing.BuildCanvas(canvas, input, realTime, scale, picture.batch);
    FrameDigest content;
    content.MixValue(area);
    content.MixValue(pixelWidth);
    content.MixValue(pixelHeight);
    picture.batch.MixInto(content);
    content.MixValue(fonts.Atlas() ? fonts.Atlas()->revision : 0);
    // Never zero, which stands for a picture not drawn yet.
    picture.wanted = content.Value() | 1;
    digest.MixValue(picture.wanted);
    return picture.texture;
}

int WorldCanvasPictures::Draw() {
    int calls = 0;
    for (auto it = pictures.begin(); it != pictures.end();) {
        Picture& picture = it->second;
        if (!picture.prepared) {
            it = pictures.erase(it);
            continue;
        }
        picture.prepared = false;
        ++it;
        if (picture.wanted == picture.shown) continue;
        const GLuint framebuffer = textures.Target(picture.texture);
        if (!framebuffer) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, picture.texture->width, picture.texture->height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        pass.Draw(picture.batch, textures, fonts.Atlas(), picture.area, picture.texture->width, picture.texture->height);
        calls += pass.DrawCalls();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Seen at a distance or at an angle it is sampled from smaller copies.
        glBindTexture(GL_TEXTURE_2D, textures.Get(picture.texture));
        glGenerateMipmap(GL_TEXTURE_2D);
        picture.shown = picture.wanted;
    }
    return calls;
}

}  // namespace kelvo
