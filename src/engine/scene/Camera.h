// A camera: perspective with a vertical field of view, or orthographic with a half-height size.
// Screen points are pixels from the lower-left corner, y up.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/Color.h"
#include "engine/GameObject.h"
#include "engine/scene/SceneRegistry.h"

namespace engine {

class Camera : public Component {
public:
    enum class ClearFlags { Color, Depth, Nothing };

    ~Camera() override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Camera>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    float fieldOfView = 60;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    // Higher depth draws later, on top.
    float depth = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    // The part of the screen it draws to: x, y, width, height from 0 to 1.
    glm::vec4 rect{0, 0, 1, 1};
    ClearFlags clearFlags = ClearFlags::Color;
    Color backgroundColor{0, 0, 0, 1};

    glm::vec2 pixelSize() const;
    float aspect() const;
    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 projectionMatrix() const;
    Ray ScreenPointToRay(const glm::vec2& screen) const;
    // x, y in screen pixels; z the distance in front of the camera in units.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;

protected:
    void OnAttached() override;
};

}  // namespace engine
