// Ray against an oriented box: the ray goes into the box's local frame, where the box is axis
// aligned.
#include "engine/scene/BoxCollider.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "engine/Runtime.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

BoxCollider::~BoxCollider() {
    if (IsAttached()) SceneRegistry::Remove(runtime().Scene().Colliders(), this);
}

void BoxCollider::OnAttached() { SceneRegistry::Add(runtime().Scene().Colliders(), this); }

void BoxCollider::ReadLayout(LayoutFields& fields) {
    fields.Get("center", center);
    fields.Get("size", size);
}

bool BoxCollider::Intersect(const Ray& ray, float& distance) const {
    const glm::mat4 toLocal = transform().worldToLocalMatrix();
    const glm::vec3 o = glm::vec3(toLocal * glm::vec4(ray.origin, 1));
    const glm::vec3 d = glm::vec3(toLocal * glm::vec4(ray.direction, 0));
    const glm::vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
    float tMin = 0, tMax = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(d[axis]) < 1e-12f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
            continue;
        }
        float t1 = (lo[axis] - o[axis]) / d[axis];
        float t2 = (hi[axis] - o[axis]) / d[axis];
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return false;
    }
    // The local parameter is a world distance once scaled by the direction's length there.
    const glm::vec3 hitWorld = transform().TransformPoint(o + d * tMin);
    distance = glm::length(hitWorld - ray.origin);
    return true;
}

}  // namespace engine
