// Collects triangles that share a texture, a blend mode and a clip rectangle into one buffer and
// draws them with one call; a change of any of these, of the view or a full buffer starts the
// next call. Vertices arrive in world space (the renderer transforms them), so that objects of
// the same picture share a call. Counts draw calls and vertices for the frame's figures.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/gl/GlProgram.h"

namespace engine {

enum class GlBlend : uint8_t { Alpha, Additive, Opaque };

struct GlVertex {
    glm::vec3 position;
    glm::vec2 uv;
    uint32_t color;  // RGBA8, red in the lowest byte
};

// A colour from 0..1 floats into a vertex colour.
uint32_t PackColor(float r, float g, float b, float a);

struct GlBatchState {
    uint32_t texture = 0;
    GlBlend blend = GlBlend::Alpha;
    bool clipped = false;
    glm::ivec4 clip{0, 0, 0, 0};  // framebuffer pixels x, y (lower left), width, height
    bool operator==(const GlBatchState&) const = default;
};

class GlBatch {
public:
    // Past this a single shape is refused; a buffer holds at least this much.
    static constexpr size_t kMaxVertices = 65536;
    static constexpr size_t kMaxIndices = kMaxVertices * 3;

    GlBatch() = default;
    ~GlBatch();
    GlBatch(const GlBatch&) = delete;
    GlBatch& operator=(const GlBatch&) = delete;

    // Main thread, context current.
    bool Init();
    // Starts a view: its matrix (world to clip space) and the framebuffer's size.
    void Begin(const glm::mat4& viewProjection, glm::ivec2 framebuffer);
    // Triangles with indices relative to the first vertex given; false when refused (too many
    // vertices, an index out of range).
    bool Add(const GlBatchState& state, const GlVertex* vertices, size_t vertexCount, const uint32_t* indices,
             size_t indexCount);
    // Two triangles: corners in order lower left, lower right, upper right, upper left.
    void AddQuad(const GlBatchState& state, const GlVertex (&corners)[4]);
    void Flush();

    void ResetCounters() { m_DrawCalls = m_Vertices = 0; }
    uint64_t DrawCalls() const { return m_DrawCalls; }
    uint64_t Vertices() const { return m_Vertices; }

private:
    void Apply(const GlBatchState& state);

    GlProgram m_Program;
    int m_ViewProjLoc = -1;
    uint32_t m_Vao = 0, m_Vbo = 0, m_Ibo = 0;
    std::vector<GlVertex> m_V;
    std::vector<uint32_t> m_I;
    GlBatchState m_State;
    bool m_HasState = false;
    glm::ivec2 m_Framebuffer{0, 0};
    uint64_t m_DrawCalls = 0, m_Vertices = 0;
};

}  // namespace engine
