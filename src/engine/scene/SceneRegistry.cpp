// Ray casts against the registered colliders, and the main camera.
#include "engine/scene/SceneRegistry.h"

#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"

namespace engine {

bool SceneRegistry::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask) const {
    bool found = false;
    float best = maxDistance;
    for (BoxCollider* c : m_Colliders) {
        if (!c->isActiveAndEnabled()) continue;
        if ((layerMask & (1u << (c->gameObject().layer() & 31))) == 0) continue;
        float d = 0;
        if (c->Intersect(ray, d) && d <= best) {
            best = d;
            hit.collider = c;
            hit.gameObject = &c->gameObject();
            hit.distance = d;
            hit.point = ray.GetPoint(d);
            found = true;
        }
    }
    return found;
}

Camera* SceneRegistry::MainCamera() const {
    Camera* first = nullptr;
    for (Camera* c : m_Cameras) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject().tag() == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

}  // namespace engine
