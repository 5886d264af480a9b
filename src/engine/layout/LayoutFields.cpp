// Reading one component's fields out of a layout entry.
#include "engine/layout/LayoutFields.h"

#include <nlohmann/json.hpp>

#include "engine/layout/JsonFloats.h"
#include "engine/layout/LayoutReport.h"

namespace engine {

using layout::ReadFloats;
using nlohmann::json;

// Wraps one component's JSON entry so that ReadLayout can pull typed values and object references
// out of it. Plain values go through Raw and a type check, and a mismatch keeps the caller's
// default. References go through Resolve, which searches from the layout's root and reports
// failures under the component's own path. The entry, both objects and the report are held by
// reference, so they must outlive this object. An entry without a string "type" leaves the type
// name empty.
LayoutFields::LayoutFields(const json& entry, GameObject& layoutRoot, GameObject& self, LayoutReport& report)
    : m_Entry(entry), m_Root(layoutRoot), m_Self(self), m_Report(report) {
    if (entry.is_object()) {
        const auto it = entry.find("type");
        if (it != entry.end() && it->is_string()) m_Type = it->get<std::string>();
    }
}

// The pointer leads into the entry itself, so it is valid only as long as that JSON is alive and
// unchanged.
const json* LayoutFields::Raw(std::string_view key) const {
    if (!m_Entry.is_object()) return nullptr;
    const auto it = m_Entry.find(key);
    return it == m_Entry.end() ? nullptr : &*it;
}

bool LayoutFields::Has(std::string_view key) const { return Raw(key) != nullptr; }

void LayoutFields::Get(std::string_view key, float& value) const {
    // Integers pass is_number too, so a layout may write 2 or 2.0 for a float.
    if (const json* v = Raw(key); v && v->is_number()) value = v->get<float>();
}

void LayoutFields::Get(std::string_view key, int& value) const {
    // A number written with a decimal point, such as 2.0, is a float to the JSON parser and is not
    // taken here. The value is read as 64 bits first so that 3000000000 is turned down instead of
    // being cut to 32 bits.
    if (const json* v = Raw(key); v && v->is_number_integer()) {
        const auto n = v->get<int64_t>();
        if (n >= INT32_MIN && n <= INT32_MAX) value = static_cast<int>(n);
    }
}

void LayoutFields::Get(std::string_view key, bool& value) const {
    if (const json* v = Raw(key); v && v->is_boolean()) value = v->get<bool>();
}

void LayoutFields::Get(std::string_view key, std::string& value) const {
    if (const json* v = Raw(key); v && v->is_string()) value = v->get<std::string>();
}

void LayoutFields::Get(std::string_view key, glm::vec2& value) const {
    float f[2];
    if (const json* v = Raw(key); v && ReadFloats(*v, f, 2)) value = {f[0], f[1]};
}

void LayoutFields::Get(std::string_view key, glm::vec3& value) const {
    float f[3];
    if (const json* v = Raw(key); v && ReadFloats(*v, f, 3)) value = {f[0], f[1], f[2]};
}

void LayoutFields::Get(std::string_view key, glm::vec4& value) const {
    float f[4];
    if (const json* v = Raw(key); v && ReadFloats(*v, f, 4)) value = {f[0], f[1], f[2], f[3]};
}

void LayoutFields::Get(std::string_view key, Color& value) const {
    // Alpha starts at 1 for colours given as three numbers. For [1, 0.5, 0] the four-number read
    // fails without touching f, the three-number read fills the first three, and the result is (1,
    // 0.5, 0, 1).
    float f[4] = {0, 0, 0, 1};
    const json* v = Raw(key);
    if (!v) return;
    if (ReadFloats(*v, f, 4) || ReadFloats(*v, f, 3)) value = {f[0], f[1], f[2], f[3]};
}

void LayoutFields::Get(std::string_view key, std::vector<float>& value) const {
    const json* v = Raw(key);
    if (!v || !v->is_array()) return;
    // Elements gather in a local list, so one wrong element keeps the caller's whole old list. An
    // empty array is valid and does replace it with an empty one.
    std::vector<float> out;
    for (const auto& e : *v) {
        if (!e.is_number()) return;
        out.push_back(e.get<float>());
    }
    value = std::move(out);
}

void LayoutFields::Get(std::string_view key, std::vector<std::string>& value) const {
    const json* v = Raw(key);
    if (!v || !v->is_array()) return;
    std::vector<std::string> out;
    for (const auto& e : *v) {
        if (!e.is_string()) return;
        out.push_back(e.get<std::string>());
    }
    value = std::move(out);
}

void LayoutFields::Get(std::string_view key, std::vector<glm::vec3>& value) const {
    const json* v = Raw(key);
    if (!v || !v->is_array()) return;
    std::vector<glm::vec3> out;
    for (const auto& e : *v) {
        float f[3];
        // One element that is not three numbers rejects the whole list, as in the other list
        // readers.
        if (!ReadFloats(e, f, 3)) return;
        out.push_back({f[0], f[1], f[2]});
    }
    value = std::move(out);
}

// Accepts both forms of a reference by first reducing the object form to its "ref" value, then
// treating that value and a bare one alike.
GameObject* LayoutFields::Resolve(const json& value, std::string_view key) const {
    const json* path = &value;
    if (value.is_object()) {
        const auto it = value.find("ref");
        if (it == value.end()) {
            Problem(key, "reference without \"ref\"");
            return nullptr;
        }
        path = &*it;
    }
    // An explicit null means "no object" on purpose, so it gives null without a report.
    if (path->is_null()) return nullptr;
    if (!path->is_string()) {
        Problem(key, "reference is not a path");
        return nullptr;
    }
    const std::string p = path->get<std::string>();
    GameObject* o = m_Root.Find(p);
    if (!o) Problem(key, "no object at \"" + p + "\"");
    return o;
}

GameObject* LayoutFields::Object(std::string_view key) const {
    const json* v = Raw(key);
    return v ? Resolve(*v, key) : nullptr;
}

std::vector<GameObject*> LayoutFields::Objects(std::string_view key) const {
    std::vector<GameObject*> out;
    const json* v = Raw(key);
    if (!v) return out;
    if (!v->is_array()) {
        Problem(key, "expected a list of references");
        return out;
    }
    // Entries that resolve to nothing stay in the list as null, so index i of the result still
    // belongs to entry i of the layout. Components() keeps the same positions, and callers have to
    // test each pointer.
    for (const auto& e : *v) out.push_back(Resolve(e, key));
    return out;
}

// Builds messages such as `Button.icon: no object at "A/B"`, filed under the owning object's path
// and not the target's.
void LayoutFields::Problem(std::string_view key, std::string_view what) const {
    m_Report.Add(m_Self.PathFrom(m_Root), m_Type + "." + std::string(key) + ": " + std::string(what));
}

void LayoutFields::MissingComponent(std::string_view key, const GameObject& target,
                                    std::string_view typeName) const {
    Problem(key, "\"" + target.PathFrom(m_Root) + "\" has no " + std::string(typeName));
}

}  // namespace engine
