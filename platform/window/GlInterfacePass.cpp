/*
 * Draws the interface's triangles with one shader, one vertex array and one buffer that is
 * refilled when Draw has something to show. The constructor sets the attribute layout and the
 * texture unit once; Draw sets the viewport, blending and scissor it needs, but leaves samplers
 * alone, so the caller has to unbind any on unit 0. Construction, drawing and destruction need the
 * GL context current.
 */
#include "platform/window/GlInterfacePass.h"

#include <cmath>
#include <cstddef>

namespace kelvo {

namespace {

// Maps the visible area onto -1 to 1 without turning y: with an origin of 0 and a width of 1080, x
// = 810 gives 0.5.
constexpr const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
uniform vec2 origin;
uniform vec2 size;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4((position - origin) / size * 2.0 - 1.0, 0.0, 1.0);
    vUv = uv;
    vColor = color;
}
)";

constexpr const char* fragmentSource = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D image;
out vec4 fragColor;
void main() { fragColor = texture(image, vUv) * vColor; }
)";

}  // namespace

GlInterfacePass::GlInterfacePass() : program("interface", vertexSource, fragmentSource) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    // The buffer has to be bound before the pointers are set, because glVertexAttribPointer
    // records the buffer bound at that moment in the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    // GL_TRUE scales the colour bytes to 0..1, so 255 arrives in the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(UiVertex, r)));
    glBindVertexArray(0);
    if (program.Valid()) {
        originUniform = program.Uniform("origin");
        sizeUniform = program.Uniform("size");
        glUseProgram(program.Id());
        glUniform1i(program.Uniform("image"), 0);
    }
}

GlInterfacePass::~GlInterfacePass() {
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

void GlInterfacePass::Draw(const InterfaceBatch& batch, GlTextures& textures, const TexturePtr& atlas,
                           const ScreenRectangle& area, int pixelWidth, int pixelHeight) {
    // Reset before the early return, so that a batch with nothing to draw reports 0 calls.
    drawCalls = 0;
    if (!program.Valid() || batch.Vertices().empty() || area.width <= 0 || area.height <= 0) return;
    glViewport(0, 0, pixelWidth, pixelHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that a transparent target collects coverage: white at alpha 0.5
    // over clear black leaves 0.5 in all four channels.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program.Id());
    glUniform2f(originUniform, area.x, area.y);
    glUniform2f(sizeUniform, area.width, area.height);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const auto bytes = static_cast<GLsizeiptr>(batch.Vertices().size() * sizeof(UiVertex));
    glBufferData(GL_ARRAY_BUFFER, bytes, batch.Vertices().data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    const float sx = static_cast<float>(pixelWidth) / area.width, sy = static_cast<float>(pixelHeight) / area.height;
    for (const UiRun& run : batch.Runs()) {
        glBindTexture(GL_TEXTURE_2D, textures.Get(run.texture ? run.texture : atlas));
        if (run.clipped) {
            glEnable(GL_SCISSOR_TEST);
            const float left = run.clip.x - area.x, bottom = run.clip.y - area.y;
            // The clip is rounded outward to whole pixels: at a scale of 0.5, a clip from 101 to
            // 201 gives x0 = 50 and x1 = 101, a width of 51.
            const auto x0 = static_cast<GLint>(std::floor(left * sx)), y0 = static_cast<GLint>(std::floor(bottom * sy));
            const auto x1 = static_cast<GLint>(std::ceil((left + run.clip.width) * sx));
            const auto y1 = static_cast<GLint>(std::ceil((bottom + run.clip.height) * sy));
            glScissor(x0, y0, x1 - x0, y1 - y0);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
        ++drawCalls;
    }
    // A scissor left on would also cut later draws and clears.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

}  // namespace kelvo
