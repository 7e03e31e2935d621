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

    bool Valid() const { return id_ != 0; }
    GLuint Id() const { return id_; }
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }

private:
    GLuint id_ = 0;
};

}  // namespace kelvo
