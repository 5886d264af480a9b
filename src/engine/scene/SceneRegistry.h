// The scene's lists that the renderer, the ray casts and the canvas walk every frame: cameras,
// colliders, renderers and canvases register themselves when attached and leave when destroyed,
// so no frame searches the object tree for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

namespace engine {

class BoxCollider;
class Camera;
class Canvas;
class GameObject;
class Renderer;

struct Ray {
    glm::vec3 origin{0, 0, 0};
    glm::vec3 direction{0, 0, 1};  // unit length
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct RaycastHit {
    BoxCollider* collider = nullptr;
    GameObject* gameObject = nullptr;
    glm::vec3 point{0, 0, 0};
    float distance = 0;
};

class SceneRegistry {
public:
    template <typename T>
    static void Add(std::vector<T*>& list, T* item) {
        list.push_back(item);
    }
    template <typename T>
    static void Remove(std::vector<T*>& list, T* item) {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }

    std::vector<Camera*>& Cameras() { return m_Cameras; }
    std::vector<BoxCollider*>& Colliders() { return m_Colliders; }
    std::vector<Renderer*>& Renderers() { return m_Renderers; }
    std::vector<Canvas*>& Canvases() { return m_Canvases; }

    // The nearest enabled collider on an active object of the mask's layers that the ray meets
    // within maxDistance.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask = 0xFFFFFFFFu) const;
    // The first active, enabled camera tagged "MainCamera", else the first active camera.
    Camera* MainCamera() const;
    // The active, enabled cameras by depth, and the canvases by sorting order (both in drawing
    // order; ties keep the order in which they joined). `out` is cleared first and its storage
    // kept, so that a caller that keeps it allocates nothing from frame to frame.
    void CamerasInDrawingOrder(std::vector<const Camera*>& out) const;
    void CanvasesInDrawingOrder(std::vector<const Canvas*>& out) const;

private:
    std::vector<Camera*> m_Cameras;
    std::vector<BoxCollider*> m_Colliders;
    std::vector<Renderer*> m_Renderers;
    std::vector<Canvas*> m_Canvases;
};

}  // namespace engine
