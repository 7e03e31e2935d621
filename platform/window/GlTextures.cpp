#include "platform/window/GlTextures.h"

#include "platform/core/Log.h"

namespace kelvo {

namespace {

GLuint NewTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

}  // namespace

GlTextures::GlTextures() {
    magenta_ = NewTexture();
    const std::uint8_t magenta[4] = {255, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    white_ = NewTexture();
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
}

GlTextures::~GlTextures() {
    for (auto& [texture, copy] : copies_) glDeleteTextures(1, &copy.id);
    glDeleteTextures(1, &magenta_);
    glDeleteTextures(1, &white_);
}

GLuint GlTextures::Get(const TexturePtr& texture) {
    if (!texture) return magenta_;
    const bool valid = texture->width > 0 && texture->height > 0 &&
                       texture->pixels.size() == static_cast<std::size_t>(texture->width) * texture->height * 4;
    if (!valid) {
        if (reported_.insert(texture.get()).second)
            Log::Error("window: texture \"" + texture->name + "\" has no usable pixels; drawn magenta");
        return magenta_;
    }
    Copy& copy = copies_[texture.get()];
    if (copy.id != 0 && copy.source.lock() != texture) {
        // Another texture lives at the address of one that is gone.
        glDeleteTextures(1, &copy.id);
        copy = {};
    }
    if (copy.id == 0) {
        copy.id = NewTexture();
        copy.source = texture;
        copy.revision = texture->revision + 1;
    }
    if (copy.revision != texture->revision) {
        glBindTexture(GL_TEXTURE_2D, copy.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (copy.width == texture->width && copy.height == texture->height)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, GL_RGBA, GL_UNSIGNED_BYTE,
                            texture->pixels.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texture->pixels.data());
        copy.width = texture->width;
        copy.height = texture->height;
        copy.revision = texture->revision;
        ++uploads_;
    }
    return copy.id;
}

void GlTextures::Collect() {
    for (auto it = copies_.begin(); it != copies_.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.id);
            reported_.erase(it->first);
            it = copies_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kelvo
