// Triangles for a mesh renderer: positions, texture coordinates, colours and indices.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/Color.h"

namespace engine {

struct Mesh {
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec2> uv;
    std::vector<Color> colors;  // empty: white
    std::vector<uint32_t> indices;
    // Counts rebuilds, so that a renderer knows when to upload again.
    uint64_t version = 0;
    void Clear() {
        vertices.clear();
        uv.clear();
        colors.clear();
        indices.clear();
        ++version;
    }
};

}  // namespace engine
