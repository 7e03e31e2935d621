#pragma once
// A linked GL shader program from vertex and fragment source; a stage that does not compile
// or a program that does not link is logged with its name and leaves the program empty.
#include <string>

#include <epoxy/gl.h>

namespace kelvo {

class GlProgram {
public:
    GlProgram(const std::string& name, const char* vertexSource, const char* fragmentSource);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    bool Valid() const { return id != 0; }
    GLuint Id() const { return id; }
    GLint Uniform(const char* name) const { return glGetUniformLocation(id, name); }

private:
    GLuint id = 0;
};

}  // namespace kelvo
