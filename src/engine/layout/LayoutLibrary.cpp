// Loading layouts and building their objects: the tree first, then each node's components, then
// their fields (references may point anywhere in the tree), then every component wakes.
#include "engine/layout/LayoutLibrary.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/layout/ComponentFactory.h"
#include "engine/layout/JsonFloats.h"
#include "engine/layout/LayoutFields.h"
#include "engine/layout/LayoutReport.h"
#include "engine/scene/Rotation.h"

namespace engine {
namespace {

using nlohmann::json;

// Turns layout JSON into live objects. Load reads and parses a resource once and caches it, and
// Instantiate makes a new tree from it on each call. Build creates the objects and lists them
// beside their JSON nodes. Instantiate then walks that list in separate passes, since a field may
// refer to an object or component that comes later in the tree. Those lists point into the
// layout's JSON, so it must stay alive and unchanged until Instantiate returns.
constexpr int kMaxDepth = 64;

// A component already attached but not yet read or woken, with the JSON entry its fields come
// from.
struct Pending {
    const json* entry;
    GameObject* object;
    Component* component;
};

// Creates the node's object, then its children by recursion, appending each to `nodes` before its
// children. The later passes therefore meet parents before their descendants. Null means that this
// node was dropped with everything below it, while its siblings are still built.
GameObject* Build(Runtime& rt, const json& node, GameObject* parent,
                  std::vector<std::pair<const json*, GameObject*>>& nodes, LayoutReport& report, int depth) {
    if (!node.is_object()) {
        report.Add(parent ? parent->name() : "", "a node is not an object");
        return nullptr;
    }
    // Bounds the recursion, so a deeply nested file cannot exhaust the stack. The root has depth
    // 0, so depth 64 is still built and depth 65 is reported and dropped.
    if (depth > kMaxDepth) {
        report.Add(parent ? parent->name() : "", "nodes nested too deep");
        return nullptr;
    }
    const auto name = node.find("name");
    GameObject& o = rt.CreateObject(
        name != node.end() && name->is_string() ? name->get<std::string>() : "GameObject", parent);
    if (auto t = node.find("tag"); t != node.end() && t->is_string()) o.SetTag(t->get<std::string>());
    // Layers outside 0 to 31 are pulled to the nearest end: 40 becomes 31 and -1 becomes 0.
    if (auto l = node.find("layer"); l != node.end() && l->is_number_integer())
        o.SetLayer(std::clamp(l->get<int>(), 0, 31));
    float v[3];
    // A transform field that is absent or not exactly three numbers leaves what the new object
    // started with, without a report.
    if (layout::ReadFloats(node, "position", v, 3)) o.transform().SetLocalPosition({v[0], v[1], v[2]});
    if (layout::ReadFloats(node, "rotation", v, 3)) o.transform().SetLocalEulerAngles({v[0], v[1], v[2]});
    if (layout::ReadFloats(node, "scale", v, 3)) o.transform().SetLocalScale({v[0], v[1], v[2]});
    nodes.emplace_back(&node, &o);
    if (auto c = node.find("children"); c != node.end()) {
        if (!c->is_array()) {
            report.Add(o.name(), "\"children\" is not a list");
        } else {
            for (const auto& child : *c) Build(rt, child, &o, nodes, report, depth + 1);
        }
    }
    return &o;
}

}  // namespace

bool LayoutLibrary::Parse(std::string_view text, json& root, std::string& error) {
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value to
    // test for.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not JSON";
        return false;
    }
    if (!doc.is_object() || doc.value("format", std::string()) != "chipfall-layout") {
        error = "not a layout (no \"format\": \"chipfall-layout\")";
        return false;
    }
    const auto it = doc.find("root");
    if (it == doc.end() || !it->is_object()) {
        error = "a layout without a root node";
        return false;
    }
    // Only the root node is kept, moved out of the document to avoid copying the tree. `root` is
    // not touched on the paths that return false.
    root = std::move(*it);
    return true;
}

std::shared_ptr<const LayoutResource> LayoutLibrary::Load(std::string_view path) {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    if (auto it = m_Cache.find(path); it != m_Cache.end()) return it->second;
    const auto text = m_Runtime.Data().ReadFile(std::string(path) + ".json");
    if (!text) {
        Log::Error("layout resource not found: " + std::string(path));
        m_Runtime.ReportDamagedDataFile(std::string(path) + ".json");
        return nullptr;
    }
    auto res = std::make_shared<LayoutResource>();
    res->path = std::string(path);
    std::string error;
    if (!Parse(*text, res->root, error)) {
        Log::Error("layout resource " + std::string(path) + ": " + error);
        m_Runtime.ReportDamagedDataFile(std::string(path) + ".json");
        return nullptr;
    }
    // Only a successful parse is cached. A missing or broken file is read, logged and reported
    // again on the next call.
    m_Cache.emplace(std::string(path), res);
    return res;
}

GameObject* LayoutLibrary::Instantiate(std::string_view path, GameObject* parent) {
    // This shared pointer keeps the JSON alive through the build, even if a component clears the
    // cache meanwhile.
    const auto layout = Load(path);
    if (!layout) return nullptr;
    LayoutReport report(layout->path);
    return Instantiate(*layout, parent, report);
}

GameObject* LayoutLibrary::Instantiate(const LayoutResource& layout, GameObject* parent,
                                       LayoutReport& report) {
    std::vector<std::pair<const json*, GameObject*>> nodes;
    GameObject* root = Build(m_Runtime, layout.root, parent, nodes, report, 0);
    // No root object means nothing was built, so there is nothing to undo.
    if (!root) return nullptr;
    std::vector<Pending> pending;
    for (const auto& [node, object] : nodes) {
        const auto comps = node->find("components");
        if (comps == node->end()) continue;
        if (!comps->is_array()) {
            report.Add(object->PathFrom(*root), "\"components\" is not a list");
            continue;
        }
        for (const auto& entry : *comps) {
            const std::string type = entry.is_object() ? entry.value("type", std::string()) : std::string();
            auto c = m_Runtime.Components().Create(type);
            if (!c) {
                report.Add(object->PathFrom(*root), "unknown component \"" + type + "\"");
                continue;
            }
            // The component is attached at once but neither read nor woken, so that lookups in the
            // next pass find components of every node.
            pending.push_back({&entry, object, &object->Attach(std::move(c))});
        }
    }
    // All components exist by now, so a reference to a later sibling's component resolves. An
    // exception from one ReadLayout is reported against that component and the others are still
    // read; the one that failed stays attached.
    for (const Pending& p : pending) {
        LayoutFields fields(*p.entry, *root, *p.object, report);
        try {
            p.component->ReadLayout(fields);
        } catch (const std::exception& e) {
            report.Add(p.object->PathFrom(*root), fields.TypeName() + ": " + e.what());
        }
    }
    // Active flags once the components exist, so that they hear of it.
    for (const auto& [node, object] : nodes) {
        if (auto a = node->find("active"); a != node->end() && a->is_boolean())
            object->SetActive(a->get<bool>());
    }
    // Waking comes last, so an Awake may use other components with their fields read and active
    // flags set. A standard exception from one is logged and does not stop the rest.
    for (const Pending& p : pending) {
        try {
            p.component->Awake();
        } catch (const std::exception& e) {
            Log::Exception(p.object->name() + ".Awake: " + e.what());
        }
    }
    return root;
}

}  // namespace engine
