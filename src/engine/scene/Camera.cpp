// Camera matrices and the conversions between screen pixels and the world. View space looks
// along +z (left-handed), as the world does.
#include "engine/scene/Camera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "engine/Runtime.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Builds the view and projection matrices and converts between screen pixels and world points.
// pixelSize scales the camera's rect by the screen size, and the aspect, the projection and the
// conversions in both directions depend on it. ScreenPointToRay starts its ray on the near plane,
// and ScreenToWorldPoint follows that ray to the requested depth. The camera is in the scene's
// camera list from attachment until destruction.
Camera::~Camera() {
    if (IsAttached()) SceneRegistry::Remove(runtime().Scene().Cameras(), this);
}

void Camera::OnAttached() { SceneRegistry::Add(runtime().Scene().Cameras(), this); }

void Camera::ReadLayout(LayoutFields& fields) {
    fields.Get("fieldOfView", fieldOfView);
    fields.Get("orthographic", orthographic);
    fields.Get("orthographicSize", orthographicSize);
    fields.Get("nearClipPlane", nearClipPlane);
    fields.Get("farClipPlane", farClipPlane);
    fields.Get("depth", depth);
    int mask = -1;
    fields.Get("cullingMask", mask);
    // The default of -1 converts to all 32 bits set, so without the field the mask has every bit
    // on.
    cullingMask = static_cast<uint32_t>(mask);
    fields.Get("rect", rect);
    fields.Get("backgroundColor", backgroundColor);
    std::string clear = "color";
    fields.Get("clearFlags", clear);
    // Any word other than these two selects Color.
    clearFlags = clear == "depth"     ? ClearFlags::Depth
                 : clear == "nothing" ? ClearFlags::Nothing
                                      : ClearFlags::Color;
}

glm::vec2 Camera::pixelSize() const {
    const Runtime& rt = runtime();
    return {rect.z * static_cast<float>(rt.ScreenWidth()), rect.w * static_cast<float>(rt.ScreenHeight())};
}

float Camera::aspect() const {
    const glm::vec2 s = pixelSize();
    // A rect of half width on a 1920 by 1080 screen gives 960 / 1080, about 0.89; zero height
    // falls back to 1.
    return s.y > 0 ? s.x / s.y : 1.0f;
}

glm::mat4 Camera::worldToCameraMatrix() const {
    // Scale of the camera's object does not scale the view.
    const glm::mat4 frame =
        glm::translate(glm::mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    return glm::inverse(frame);
}

glm::mat4 Camera::projectionMatrix() const {
    if (orthographic) {
        const float h = orthographicSize, w = orthographicSize * aspect();
        return glm::orthoLH_NO(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
    const glm::vec2 size = pixelSize();
    const Runtime& rt = runtime();
    const glm::vec2 origin{rect.x * static_cast<float>(rt.ScreenWidth()),
                           rect.y * static_cast<float>(rt.ScreenHeight())};
    // The rect's lower-left corner maps to -1 and its upper-right to 1: on a full 1920 by 1080
    // screen, x = 1440 gives 0.5. The floor of one pixel avoids dividing by zero when the rect is
    // empty.
    const glm::vec2 ndc = (screen - origin) / glm::max(size, glm::vec2(1)) * 2.0f - 1.0f;
    const glm::quat rot = transform().rotation();
    Ray ray;
    if (orthographic) {
        const glm::vec3 local{ndc.x * orthographicSize * aspect(), ndc.y * orthographicSize, nearClipPlane};
        ray.origin = transform().position() + rot * local;
        ray.direction = rot * glm::vec3(0, 0, 1);
    } else {
        const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
        const glm::vec3 dir = glm::normalize(glm::vec3(ndc.x * t * aspect(), ndc.y * t, 1));
        ray.direction = rot * dir;
        // dir.z is the cosine of the angle off the view axis, so the longer step still ends at
        // near depth: at 45 degrees and near 0.3 it is about 0.42.
        ray.origin = transform().position() + ray.direction * (nearClipPlane / dir.z);
    }
    return ray;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 view = worldToCameraMatrix() * glm::vec4(world, 1);
    const glm::vec4 clip = projectionMatrix() * view;
    // In perspective w is the view depth, which is zero in the camera's own plane, where the
    // division would fail.
    const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    const glm::vec2 ndc{clip.x / w, clip.y / w};
    const Runtime& rt = runtime();
    const glm::vec2 size = pixelSize();
    const glm::vec2 origin{rect.x * static_cast<float>(rt.ScreenWidth()),
                           rect.y * static_cast<float>(rt.ScreenHeight())};
    return {origin.x + (ndc.x + 1) * 0.5f * size.x, origin.y + (ndc.y + 1) * 0.5f * size.y, view.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    const Ray ray = ScreenPointToRay({screen.x, screen.y});
    // Along the ray to the plane `screen.z` in front of the camera.
    const glm::vec3 fwd = transform().forward();
    const glm::vec3 camPos = transform().position();
    const float along = glm::dot(ray.direction, fwd);
    // The ray already starts at near depth, so only the remainder is covered: for depth 10, near
    // 0.3 and an orthographic camera, t is 9.7.
    const float t = (screen.z - glm::dot(ray.origin - camPos, fwd)) / (along != 0 ? along : 1);
    return ray.GetPoint(t);
}

}  // namespace engine
