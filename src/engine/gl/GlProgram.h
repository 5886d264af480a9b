// A linked GL shader program from vertex and fragment source. A failed compile or link is logged
// with "GLSL link error" in the text, so that the on-screen log shows it.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Main thread, context current. False (and logged) when it does not build.
    bool Build(const char* name, const char* vertexSource, const char* fragmentSource);
    uint32_t Id() const { return m_Id; }
    int Uniform(const char* name) const;

private:
    uint32_t m_Id = 0;
};

}  // namespace engine
