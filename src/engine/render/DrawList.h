// The seam between the scene and the renderer: every frame the scene is turned into passes (one
// per camera in depth order, then one per canvas in sorting order), each a range of draw items
// in the order they must be drawn. An item names its source component; the renderer reads the
// details (sprite, mesh, line points, particles, glyphs) from it by kind.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/Color.h"

namespace engine {

class Camera;
class Canvas;
class Component;

enum class BlendMode : uint8_t { Alpha, Additive, Opaque };

enum class DrawKind : uint8_t {
    Sprite,       // SpriteRenderer
    Mesh,         // MeshRenderer
    Line,         // LineRenderer
    SplineMesh,   // SplineMeshRenderer
    Particles,    // ParticleSystem
    Text,         // TextRenderer
    CanvasImage,  // Image (canvas)
    CanvasRawImage,
    CanvasText,  // Text (canvas)
};

struct DrawItem {
    DrawKind kind = DrawKind::Sprite;
    BlendMode blend = BlendMode::Alpha;
    const Component* source = nullptr;
    glm::mat4 world{1.0f};  // object to world; for canvases, canvas units to screen pixels
    Color color{1, 1, 1, 1};
    int sortingLayer = 0;
    int sortingOrder = 0;
    int layer = 0;
    float depth = 0;  // distance along the camera's forward (world passes)
    // Screen-space clip rectangle (x, y, width, height in pixels) when clipped.
    bool clipped = false;
    glm::vec4 clipRect{0, 0, 0, 0};
    uint32_t sequence = 0;  // order of collection; keeps ties stable
};

struct RenderPass {
    enum class Type : uint8_t { Camera, Canvas };
    Type type = Type::Camera;
    const Camera* camera = nullptr;
    const Canvas* canvas = nullptr;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    size_t first = 0;
    size_t count = 0;
};

struct DrawList {
    std::vector<RenderPass> passes;
    std::vector<DrawItem> items;
    // The builder's scratch, kept with the list so that steady frames allocate nothing.
    std::vector<const Camera*> cameraOrder;
    std::vector<const Canvas*> canvasOrder;
    void Clear() {
        passes.clear();
        items.clear();
    }
};

}  // namespace engine
