// Where an object stands: local position, rotation and scale under its parent, and the world
// matrix made from the chain of parents. Every object has one; the hierarchy itself lives in
// GameObject.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : m_Owner(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return m_Owner; }
    Transform* parent() const;

    const glm::vec3& localPosition() const { return m_LocalPosition; }
    const glm::quat& localRotation() const { return m_LocalRotation; }
    const glm::vec3& localScale() const { return m_LocalScale; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalScale(const glm::vec3& s);
    // Degrees, each in 0..360 (see scene/Rotation.h for the order).
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 position() const;
    void SetPosition(const glm::vec3& world);
    glm::quat rotation() const;
    void SetRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    // Scale of the world matrix along each local axis.
    glm::vec3 lossyScale() const;

    glm::vec3 forward() const;
    glm::vec3 up() const;
    glm::vec3 right() const;

    const glm::mat4& localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& world) const;

    // Turns forward towards the point, with up as near to worldUp as it can be.
    void LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0, 1, 0});
    void Translate(const glm::vec3& local) { SetLocalPosition(m_LocalPosition + local); }

    // Copies the local values (cloning).
    void CopyLocalFrom(const Transform& other);

    // Called by the hierarchy when the parent changes.
    void MarkDirty() const;

private:
    GameObject& m_Owner;
    glm::vec3 m_LocalPosition{0, 0, 0};
    glm::quat m_LocalRotation{1, 0, 0, 0};
    glm::vec3 m_LocalScale{1, 1, 1};
    mutable glm::mat4 m_World{1.0f};
    mutable bool m_Dirty = true;
};

}  // namespace engine
