/*
 * Builds the program in the constructor and owns it until destruction. Both stages go through
 * Compile, which gives 0 on failure; linking is tried only with two good stages, and a failed link
 * sets id back to 0, which is what Valid tests.
 */
#include "platform/window/GlProgram.h"

#include <vector>

#include "platform/core/Log.h"

namespace kelvo {

namespace {

std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL reports length 0 when there is no log; the extra zero byte keeps the text terminated then
    // as well.
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, text.data()) : glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

GLuint Compile(const std::string& name, GLenum stage, const char* source) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        Log::Error("window: shader \"" + name + "\" does not compile: " + InfoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram::GlProgram(const std::string& name, const char* vertexSource, const char* fragmentSource) {
    GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
    GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
    if (vs && fs) {
        id = glCreateProgram();
        glAttachShader(id, vs);
        glAttachShader(id, fs);
        glLinkProgram(id);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            Log::Error("window: shader \"" + name + "\" does not link: " + InfoLog(id, true));
            glDeleteProgram(id);
            id = 0;
        }
    }
    // A stage that compiled is freed even when the other failed. After a successful link the
    // program no longer needs its shader objects.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
}

GlProgram::~GlProgram() {
    if (id) glDeleteProgram(id);
}

}  // namespace kelvo
