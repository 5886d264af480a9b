// Batched triangle drawing.
#include "engine/gl/GlBatch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <glm/gtc/type_ptr.hpp>

namespace engine {
namespace {

// The locations 0, 1 and 2 must match the attribute set-up in Init. Positions are already in world
// space, so one matrix per view is enough and objects can share a call.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 oColor;
void main() {
    oColor = texture(uTexture, vUv) * vColor;
}
)";

// Clamping comes before the cast, so a colour above 1 stays at 255 and does not spill into the
// next channel. The added half rounds: 0.5 gives 127.5 + 0.5 = 128.
uint32_t Byte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

uint32_t PackColor(float r, float g, float b, float a) {
    // Opaque red becomes 0xFF0000FF. On a little-endian machine the bytes lie in memory as R, G,
    // B, A, the order the colour attribute reads.
    return Byte(r) | (Byte(g) << 8) | (Byte(b) << 16) | (Byte(a) << 24);
}

GlBatch::~GlBatch() {
    // The names stay 0 until Init has made them. Otherwise the context must still be current here.
    if (m_Ibo) glDeleteBuffers(1, &m_Ibo);
    if (m_Vbo) glDeleteBuffers(1, &m_Vbo);
    if (m_Vao) glDeleteVertexArrays(1, &m_Vao);
}

bool GlBatch::Init() {
    if (!m_Program.Build("the batch shader", kVertex, kFragment)) return false;
    m_ViewProjLoc = m_Program.Uniform("uViewProjection");
    glUseProgram(m_Program.Id());
    // glUniform works on the program in use, so glUseProgram comes first. Unit 0 is the one Apply
    // binds textures to.
    glUniform1i(m_Program.Uniform("uTexture"), 0);
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Vbo);
    glGenBuffers(1, &m_Ibo);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    // The vertex array records this element buffer, and each attribute pointer below records the
    // bound array buffer. Both must be bound before the pointers are set.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, uv)));
    glEnableVertexAttribArray(2);
    // GL_TRUE turns the bytes 0..255 into 0..1 for the shader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, color)));
    glBindVertexArray(0);
    m_V.reserve(kMaxVertices);
    m_I.reserve(kMaxIndices);
    return true;
}

void GlBatch::Begin(const glm::mat4& viewProjection, glm::ivec2 framebuffer) {
    // Triangles still waiting belong to the previous matrix and must be drawn before the uniform
    // changes.
    Flush();
    m_Framebuffer = framebuffer;
    glUseProgram(m_Program.Id());
    glUniformMatrix4fv(m_ViewProjLoc, 1, GL_FALSE, glm::value_ptr(viewProjection));
    m_HasState = false;
}

bool GlBatch::Add(const GlBatchState& state, const GlVertex* vertices, size_t vertexCount,
                  const uint32_t* indices, size_t indexCount) {
    if (vertexCount == 0 || indexCount == 0) return true;
    if (vertexCount > kMaxVertices || indexCount > kMaxIndices) return false;
    // All indices are checked before anything is stored, so a refused shape leaves the batch as it
    // was.
    for (size_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) return false;
    }
    if (m_HasState && !(state == m_State)) Flush();
    // A shape is not split across calls: with 65534 vertices waiting, a quad would make 65538, so
    // the waiting ones are drawn first.
    if (m_V.size() + vertexCount > kMaxVertices || m_I.size() + indexCount > kMaxIndices) Flush();
    m_State = state;
    m_HasState = true;
    // Read after the flushes, which empty m_V. With 8 vertices waiting, a shape's indices 0, 1, 2
    // become 8, 9, 10.
    const auto base = static_cast<uint32_t>(m_V.size());
    m_V.insert(m_V.end(), vertices, vertices + vertexCount);
    for (size_t i = 0; i < indexCount; ++i) m_I.push_back(base + indices[i]);
    return true;
}

void GlBatch::AddQuad(const GlBatchState& state, const GlVertex (&corners)[4]) {
    static const uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    Add(state, corners, 4, kQuad, 6);
}

void GlBatch::Apply(const GlBatchState& s) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    switch (s.blend) {
        case GlBlend::Alpha:
            glEnable(GL_BLEND);
            // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case GlBlend::Additive:
            glEnable(GL_BLEND);
            // Adds light to the colour and leaves the target's alpha unchanged.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case GlBlend::Opaque:
            glDisable(GL_BLEND);
            break;
    }
    if (s.clipped) {
        glEnable(GL_SCISSOR_TEST);
        // GL rejects a negative width or height with an error and would keep the old rectangle.
        glScissor(s.clip.x, s.clip.y, std::max(0, s.clip.z), std::max(0, s.clip.w));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void GlBatch::Flush() {
    if (m_I.empty()) {
        m_V.clear();
        return;
    }
    Apply(m_State);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    // Orphaning the buffers lets the driver keep drawing the previous call meanwhile.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_V.size() * sizeof(GlVertex)), m_V.data(),
                 GL_STREAM_DRAW);
    // This reaches m_Ibo through the vertex array bound above.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_I.size() * sizeof(uint32_t)), m_I.data(),
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_I.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    ++m_DrawCalls;
    m_Vertices += m_V.size();
    // Clearing keeps the capacity reserved in Init, so the next batch fills without allocating.
    m_V.clear();
    m_I.clear();
}

}  // namespace engine
