/*
 * Keeps one GL texture for each source texture in use, keyed by the source's address, and brings
 * it up to date at the moment it is asked for. Get does the uploading; Target builds on it and
 * wraps the same GL texture in a framebuffer, and ReadBack carries what was drawn there back into
 * the pixels. Stored revision numbers decide whether an upload is due. Collect drops the entries
 * whose source has expired. The constructor, the destructor and these calls all issue GL commands,
 * so a GL context must be current for each.
 */
#include "platform/window/GlTextures.h"

#include "platform/core/Log.h"

namespace kelvo {

namespace {

// Leaves the new texture bound, which the constructor relies on when it uploads its pixel straight
// afterwards. The minifying filter has to be set: GL's default wants mipmaps, and with level 0
// alone the texture would be incomplete.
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
    magenta = NewTexture();
    const std::uint8_t magentaPixel[4] = {255, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magentaPixel);
    white = NewTexture();
    const std::uint8_t whitePixel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
}

// Resetting the copy to zeros makes Get treat the entry as new and Target build its framebuffer
// again.
void GlTextures::Free(Copy& copy) {
    if (copy.framebuffer) glDeleteFramebuffers(1, &copy.framebuffer);
    if (copy.depth) glDeleteRenderbuffers(1, &copy.depth);
    glDeleteTextures(1, &copy.id);
    copy = {};
}

GlTextures::~GlTextures() {
    for (auto& [texture, copy] : copies) Free(copy);
    glDeleteTextures(1, &magenta);
    glDeleteTextures(1, &white);
}

GLuint GlTextures::Get(const TexturePtr& texture) {
    if (!texture) return magenta;
    const bool valid = texture->width > 0 && texture->height > 0 &&
                       texture->pixels.size() == static_cast<std::size_t>(texture->width) * texture->height * 4;
    if (!valid) {
        // insert succeeds only the first time, so a bad texture asked for in every frame does not
        // flood the log.
        if (reported.insert(texture.get()).second)
            Log::Error("window: texture \"" + texture->name + "\" has no usable pixels; drawn magenta");
        return magenta;
    }
    // A missing entry is created here with id 0, which the steps below take as not yet made.
    Copy& copy = copies[texture.get()];
    if (copy.id != 0 && copy.source.lock() != texture) {
        // Another texture lives at the address of one that is gone.
        Free(copy);
    }
    if (copy.id == 0) {
        copy.id = NewTexture();
        copy.source = texture;
        // Any revision but the current one forces the upload below: at revision 5 this stores 6,
        // the two differ, and after the upload 5 is kept.
        copy.revision = texture->revision + 1;
    }
    if (copy.revision != texture->revision) {
        glBindTexture(GL_TEXTURE_2D, copy.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // An unchanged size reuses the storage; a new copy has size 0 x 0 and so takes the other
        // branch, which allocates it.
        if (copy.width == texture->width && copy.height == texture->height)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, GL_RGBA, GL_UNSIGNED_BYTE,
                            texture->pixels.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texture->pixels.data());
        copy.width = texture->width;
        copy.height = texture->height;
        copy.revision = texture->revision;
        ++uploads;
    }
    return copy.id;
}

GLuint GlTextures::Target(const TexturePtr& texture) {
    if (!texture || texture->width <= 0 || texture->height <= 0) return 0;
    // Pixels of the wrong size become transparent black, since Get would otherwise answer with
    // magenta and make no copy to draw into.
    if (texture->pixels.size() != static_cast<std::size_t>(texture->width) * texture->height * 4)
        texture->pixels.assign(static_cast<std::size_t>(texture->width) * texture->height * 4, 0);
    Get(texture);  // the texture object, with the pixels it has now
    Copy& copy = copies[texture.get()];
    if (!copy.framebuffer) {
        glGenFramebuffers(1, &copy.framebuffer);
        glGenRenderbuffers(1, &copy.depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, copy.framebuffer);
    // The depth size starts at 0 x 0, so the first call always comes in here and attaches both
    // buffers.
    if (copy.depthWidth != copy.width || copy.depthHeight != copy.height) {
        // New, or the texture changed its size.
        glBindRenderbuffer(GL_RENDERBUFFER, copy.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, copy.width, copy.height);
        copy.depthWidth = copy.width;
        copy.depthHeight = copy.height;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.id, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, copy.depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Error("window: render texture \"" + texture->name + "\" cannot be drawn into");
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return 0;
        }
    }
    return copy.framebuffer;
}

// Does nothing for a texture that was never a target. Afterwards framebuffer 0 is bound, whatever
// was bound before.
void GlTextures::ReadBack(const TexturePtr& texture) {
    auto it = copies.find(texture.get());
    if (it == copies.end() || !it->second.framebuffer) return;
    Copy& copy = it->second;
    glBindFramebuffer(GL_FRAMEBUFFER, copy.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    texture->pixels.resize(static_cast<std::size_t>(copy.width) * copy.height * 4);
    glReadPixels(0, 0, copy.width, copy.height, GL_RGBA, GL_UNSIGNED_BYTE, texture->pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    texture->MarkChanged();
    copy.revision = texture->revision;  // the GPU already has these pixels
}

void GlTextures::Collect() {
    // erase returns the next valid iterator, so the loop steps forward itself only when it keeps
    // an entry.
    for (auto it = copies.begin(); it != copies.end();) {
        if (it->second.source.expired()) {
            Free(it->second);
            reported.erase(it->first);
            it = copies.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kelvo
