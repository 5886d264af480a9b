// Shader compile and link.
#include "engine/gl/GlProgram.h"

#include <epoxy/gl.h>

#include <vector>

#include "engine/Log.h"

namespace engine {
namespace {

std::string InfoLog(GLuint object, bool program) {
    GLint len = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    }
    // At least one zeroed byte, so that the text is terminated even when GL has no log to write.
    std::vector<char> text(static_cast<size_t>(std::max(len, 1)));
    if (program) {
        glGetProgramInfoLog(object, len, nullptr, text.data());
    } else {
        glGetShaderInfoLog(object, len, nullptr, text.data());
    }
    return std::string(text.data());
}

GLuint Compile(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log has to be read before the shader is deleted.
        error = InfoLog(s, false);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GlProgram::~GlProgram() {
    if (m_Id) glDeleteProgram(m_Id);
}

bool GlProgram::Build(const char* name, const char* vertexSource, const char* fragmentSource) {
    std::string error;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
    // Skipped after a failed vertex shader, so `error` keeps the message of the stage that failed
    // first.
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentSource, error) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        Log::Error(std::string("GLSL link error in ") + name + " (compile): " + error);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // An attached shader is only marked for deletion here and goes away together with the program,
    // on the failure path too.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        Log::Error(std::string("GLSL link error in ") + name + ": " + InfoLog(p, true));
        glDeleteProgram(p);
        return false;
    }
    // The old program is replaced only after a successful link, so a failed rebuild leaves the
    // previous one usable.
    if (m_Id) glDeleteProgram(m_Id);
    m_Id = p;
    return true;
}

// -1 also stands for a name the linked program does not use; glUniform calls silently ignore that
// location.
int GlProgram::Uniform(const char* name) const { return m_Id ? glGetUniformLocation(m_Id, name) : -1; }

}  // namespace engine
