// Ray casts against the registered colliders, and the main camera.
#include "engine/scene/SceneRegistry.h"

#include "engine/canvas/Canvas.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"

namespace engine {
namespace {

// Stable and in place: std::stable_sort would take a buffer from the heap every frame, and the
// lists are a handful long.
template <typename T, typename Key>
void InsertionSort(std::vector<const T*>& v, Key key) {
    for (size_t i = 1; i < v.size(); ++i) {
        const T* x = v[i];
        size_t j = i;
        // The strict comparison stops at an equal key, which is what keeps ties in joining order.
        // With depths 0, 2, 1 the last one moves past 2 and stops at 0.
        for (; j > 0 && key(x) < key(v[j - 1]); --j) v[j] = v[j - 1];
        v[j] = x;
    }
}

}  // namespace

// Tests each collider in turn and overwrites the hit whenever one is at least as near. On a miss
// the caller's hit keeps its old contents, so read it only after a true result.
bool SceneRegistry::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask) const {
    bool found = false;
    float best = maxDistance;
    for (BoxCollider* c : m_Colliders) {
        if (!c->isActiveAndEnabled()) continue;
        // The mask with 31 keeps the shift within 32 bits, so layer 33 tests bit 1.
        if ((layerMask & (1u << (c->gameObject().layer() & 31))) == 0) continue;
        float d = 0;
        // A hit at exactly maxDistance counts, and of two at equal distance the later registered
        // one wins.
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

// Goes by joining order and returns null when no camera is active and enabled.
Camera* SceneRegistry::MainCamera() const {
    Camera* first = nullptr;
    for (Camera* c : m_Cameras) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject().tag() == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

void SceneRegistry::CamerasInDrawingOrder(std::vector<const Camera*>& out) const {
    out.clear();
    for (const Camera* c : m_Cameras) {
        if (c->isActiveAndEnabled()) out.push_back(c);
    }
    InsertionSort(out, [](const Camera* c) { return c->depth; });
}

void SceneRegistry::CanvasesInDrawingOrder(std::vector<const Canvas*>& out) const {
    out.clear();
    for (const Canvas* c : m_Canvases) {
        if (c->isActiveAndEnabled()) out.push_back(c);
    }
    InsertionSort(out, [](const Canvas* c) { return c->sortingOrder; });
}

}  // namespace engine
