// Local and world frames of an object.
#include "engine/scene/Transform.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "engine/GameObject.h"
#include "engine/scene/Rotation.h"

namespace engine {

// Keeps the local position, rotation and scale as the source of truth and derives the world values
// from them. The local setters store a value and mark the whole subtree stale; the next read of
// the world matrix rebuilds it, after the matrices of its parents. The world setters convert their
// argument into the parent's frame and go through the local setters, so they mark the subtree too.
// World rotation is multiplied up the parent chain from the quaternions and does not use the
// cached matrix.
Transform* Transform::parent() const {
    GameObject* p = m_Owner.parent();
    return p ? &p->transform() : nullptr;
}

// The early return relies on a clean node having only clean ancestors. That holds because
// rebuilding a matrix asks the parent for its own first, and because the hierarchy calls this when
// a parent changes.
void Transform::MarkDirty() const {
    // A dirty node's whole subtree is dirty already.
    if (m_Dirty) return;
    m_Dirty = true;
    for (GameObject* child : m_Owner.children()) child->transform().MarkDirty();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    m_LocalPosition = p;
    MarkDirty();
}

void Transform::SetLocalRotation(const glm::quat& q) {
    // Kept at unit length, since the matrix cast and the products in rotation() expect a unit
    // quaternion.
    m_LocalRotation = glm::normalize(q);
    MarkDirty();
}

void Transform::SetLocalScale(const glm::vec3& s) {
    m_LocalScale = s;
    MarkDirty();
}

glm::vec3 Transform::localEulerAngles() const { return scene::ToEuler(m_LocalRotation); }

void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(scene::Euler(degrees)); }

const glm::mat4& Transform::localToWorldMatrix() const {
    if (m_Dirty) {
        // Applied from right to left: scale, rotation, then translation. With scale 2, no rotation
        // and position (5, 0, 0), the local point (1, 0, 0) lands on (7, 0, 0).
        glm::mat4 local = glm::translate(glm::mat4(1.0f), m_LocalPosition) * glm::mat4_cast(m_LocalRotation) *
                          glm::scale(glm::mat4(1.0f), m_LocalScale);
        const Transform* p = parent();
        m_World = p ? p->localToWorldMatrix() * local : local;
        m_Dirty = false;
    }
    return m_World;
}

// Inverted anew on each call, not cached. The inverse exists only while no scale in the parent
// chain is zero.
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }

void Transform::SetPosition(const glm::vec3& world) {
    const Transform* p = parent();
    SetLocalPosition(p ? p->InverseTransformPoint(world) : world);
}

glm::quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? p->rotation() * m_LocalRotation : m_LocalRotation;
}

void Transform::SetRotation(const glm::quat& world) {
    const Transform* p = parent();
    // Solves world = parent * local for local. If parent and world are both turned 90 degrees
    // about y, the local rotation is identity.
    SetLocalRotation(p ? glm::inverse(p->rotation()) * world : world);
}

glm::vec3 Transform::eulerAngles() const { return scene::ToEuler(rotation()); }

void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(scene::Euler(degrees)); }

// Measures the matrix columns, so the sign is lost: a local scale of -2 reads as 2.
glm::vec3 Transform::lossyScale() const {
    const glm::mat4& m = localToWorldMatrix();
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

glm::vec3 Transform::forward() const { return rotation() * scene::kForward; }
glm::vec3 Transform::up() const { return rotation() * scene::kUp; }
glm::vec3 Transform::right() const { return rotation() * scene::kRight; }

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.0f));
}

// Only rotation applies, so the length stays the same and neither position nor scale matters.
glm::vec3 Transform::TransformDirection(const glm::vec3& local) const { return rotation() * local; }

glm::vec3 Transform::InverseTransformDirection(const glm::vec3& world) const {
    return glm::inverse(rotation()) * world;
}

void Transform::LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
    SetRotation(scene::LookRotation(worldPoint - position(), worldUp));
}

// The world place matches the other's only if the parents' frames match as well.
void Transform::CopyLocalFrom(const Transform& other) {
    m_LocalPosition = other.m_LocalPosition;
    m_LocalRotation = other.m_LocalRotation;
    m_LocalScale = other.m_LocalScale;
    MarkDirty();
}

}  // namespace engine
