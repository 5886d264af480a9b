// One component's entry in a layout resource, as the component reads it: plain values by field
// name, and references to objects of the layout by path from the layout's root. A missing
// reference or a referenced object without the wanted component is reported, not fatal.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"

namespace engine {

class GameObject;
class LayoutReport;

class LayoutFields {
public:
    LayoutFields(const nlohmann::json& entry, GameObject& layoutRoot, GameObject& self, LayoutReport& report);

    const std::string& TypeName() const { return m_Type; }
    bool Has(std::string_view key) const;
    // Each leaves `value` as it is when the field is absent or of another kind.
    void Get(std::string_view key, float& value) const;
    void Get(std::string_view key, int& value) const;
    void Get(std::string_view key, bool& value) const;
    void Get(std::string_view key, std::string& value) const;
    void Get(std::string_view key, glm::vec2& value) const;
    void Get(std::string_view key, glm::vec3& value) const;
    void Get(std::string_view key, glm::vec4& value) const;
    void Get(std::string_view key, Color& value) const;
    void Get(std::string_view key, std::vector<float>& value) const;
    void Get(std::string_view key, std::vector<std::string>& value) const;
    void Get(std::string_view key, std::vector<glm::vec3>& value) const;
    // The raw entry of a structured field (clips, sprites, particle settings), or null.
    const nlohmann::json* Raw(std::string_view key) const;

    // A reference field: {"ref": "Path/To/Node"} or the path as a string ("" is the root).
    // An absent field gives null quietly; a path that finds nothing is reported.
    GameObject* Object(std::string_view key) const;
    std::vector<GameObject*> Objects(std::string_view key) const;
    // The referenced object's component of type T; `typeName` names it in the report.
    template <typename T>
    T* Component(std::string_view key, std::string_view typeName) const;
    template <typename T>
    std::vector<T*> Components(std::string_view key, std::string_view typeName) const;

    GameObject& Self() const { return m_Self; }
    GameObject& LayoutRoot() const { return m_Root; }
    LayoutReport& Report() const { return m_Report; }
    // Reports a problem with one field of this component.
    void Problem(std::string_view key, std::string_view what) const;

private:
    GameObject* Resolve(const nlohmann::json& value, std::string_view key) const;
    void MissingComponent(std::string_view key, const GameObject& target, std::string_view typeName) const;

    const nlohmann::json& m_Entry;
    GameObject& m_Root;
    GameObject& m_Self;
    LayoutReport& m_Report;
    std::string m_Type;
};

}  // namespace engine

#include "engine/GameObject.h"

namespace engine {

template <typename T>
T* LayoutFields::Component(std::string_view key, std::string_view typeName) const {
    GameObject* o = Object(key);
    if (!o) return nullptr;
    T* t = o->GetComponent<T>();
    if (!t) MissingComponent(key, *o, typeName);
    return t;
}

template <typename T>
std::vector<T*> LayoutFields::Components(std::string_view key, std::string_view typeName) const {
    std::vector<T*> out;
    for (GameObject* o : Objects(key)) {
        T* t = o ? o->GetComponent<T>() : nullptr;
        if (o && !t) MissingComponent(key, *o, typeName);
        out.push_back(t);
    }
    return out;
}

}  // namespace engine
