// A box for ray casts (touch pads, lanes), in the object's local frame.
#pragma once

#include <glm/vec3.hpp>

#include "engine/GameObject.h"
#include "engine/scene/SceneRegistry.h"

namespace engine {

class BoxCollider : public Component {
public:
    ~BoxCollider() override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<BoxCollider>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    glm::vec3 center{0, 0, 0};
    glm::vec3 size{1, 1, 1};

    // Distance along the ray to the box's surface, when the ray meets it in front of its origin.
    bool Intersect(const Ray& ray, float& distance) const;

protected:
    void OnAttached() override;
};

}  // namespace engine
