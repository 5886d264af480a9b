// Objects with components: the engine's unit of things that live in a scene, get per-frame
// calls, and own tasks and delayed calls that end with them. Objects form a hierarchy: a parent
// with ordered children, each with its own transform; the runtime owns every object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Task.h"
#include "engine/scene/Transform.h"

namespace engine {

class GameObject;
class LayoutFields;
class Runtime;

// Maps objects of a copied subtree to their copies, so that a cloned component can point into its
// own copy instead of the original.
class CloneMap {
public:
    virtual ~CloneMap() = default;
    // The copy of `original`, or `original` itself when it lies outside the copied subtree.
    virtual GameObject* Map(GameObject* original) const = 0;
    template <typename T>
    T* MapComponent(T* original) const;
};

class Component {
public:
    virtual ~Component();
    Component() = default;
    Component& operator=(const Component&) = delete;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    // The object became active in the hierarchy, or stopped being so.
    virtual void OnEnable() {}
    virtual void OnDisable() {}

    // A copy for a cloned object, or nothing when this kind cannot be copied (the clone then
    // lacks it). References into the copied subtree are fixed afterwards by RemapReferences.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    virtual void RemapReferences(const CloneMap& /*map*/) {}
    // Fields from a layout resource; runs before Awake, once the whole layout exists.
    virtual void ReadLayout(LayoutFields& /*fields*/) {}

    GameObject& gameObject() const { return *m_Object; }
    Transform& transform() const;
    Runtime& runtime() const;

    // A disabled component gets no Update or FixedUpdate; renderers draw nothing.
    bool enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Tasks and delayed calls owned by this component; both stop when it is destroyed.
    TaskId StartCoroutine(Task task);
    void StopCoroutine(TaskId id);
    void StopAllCoroutines();
    FrameLoop::CallbackId Invoke(double seconds, std::function<void()> fn);
    void CancelInvoke();

protected:
    // For Clone: copies the settings, not the owner.
    Component(const Component& other) : m_Enabled(other.m_Enabled) {}
    // Engine components join the scene's registries here, before Awake.
    virtual void OnAttached() {}
    // False for a copy that was never attached to an object.
    bool IsAttached() const { return m_Object != nullptr; }

private:
    friend class GameObject;
    GameObject* m_Object = nullptr;
    bool m_Started = false;
    bool m_Enabled = true;
};

class GameObject {
public:
    GameObject(Runtime& runtime, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    const std::string& tag() const { return m_Tag; }
    void SetTag(std::string tag) { m_Tag = std::move(tag); }
    // 0..31; cameras draw the layers in their mask.
    int layer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    Runtime& runtime() const { return m_Runtime; }
    Transform& transform() { return m_Transform; }
    const Transform& transform() const { return m_Transform; }

    bool activeSelf() const { return m_Active; }
    // Active itself and every parent up to the root.
    bool activeInHierarchy() const { return m_ActiveInHierarchy; }
    void SetActive(bool active);
    // Kept when another scene loads, with every object under it.
    void DontDestroyOnLoad() { m_Persistent = true; }
    bool IsPersistent() const;
    bool IsDestroyed() const { return m_Destroyed; }

    GameObject* parent() const { return m_Parent; }
    // Appended as the last child. With worldPositionStays the world position, rotation and scale
    // are kept; otherwise the local ones. A parent inside this object's own subtree is refused.
    bool SetParent(GameObject* parent, bool worldPositionStays = false);
    const std::vector<GameObject*>& children() const { return m_Children; }
    size_t childCount() const { return m_Children.size(); }
    GameObject* GetChild(size_t index) const {
        return index < m_Children.size() ? m_Children[index] : nullptr;
    }
    int GetSiblingIndex() const;
    // Clamped to the sibling range. The last sibling draws on top.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    GameObject& root();
    bool IsChildOf(const GameObject& ancestor) const;

    // A descendant by path of child names ("Judge/perfect"), inactive ones included; the first
    // child of a name wins. An empty path is this object.
    GameObject* Find(std::string_view path) const;
    // The path from `ancestor` down to this object; empty when it is not below it.
    std::string PathFrom(const GameObject& ancestor) const;

    // Awake runs at once; Start runs before the component's first Update.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        T& ref = static_cast<T&>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
        ref.Awake();
        return ref;
    }
    // Attaches without Awake (layouts and clones wake their components once all exist).
    Component& Attach(std::unique_ptr<Component> component);

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : m_Components) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    // This object first, then the subtree depth first.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !m_ActiveInHierarchy) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (GameObject* child : m_Children) {
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !m_ActiveInHierarchy) return;
        for (const auto& c : m_Components) {
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        for (GameObject* child : m_Children) child->GetComponentsInChildren(out, includeInactive);
    }
    // This object, then its parents.
    template <typename T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->m_Parent) {
            if (T* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_Components; }

private:
    friend class Runtime;
    void RunFixedUpdate();
    void RunUpdate();
    void DestroyComponents();
    void RefreshActive(bool parentActive);
    void Detach();

    Runtime& m_Runtime;
    std::string m_Name;
    std::string m_Tag;
    int m_Layer = 0;
    Transform m_Transform{*this};
    GameObject* m_Parent = nullptr;
    std::vector<GameObject*> m_Children;
    std::vector<std::unique_ptr<Component>> m_Components;
    bool m_Active = true;
    bool m_ActiveInHierarchy = true;
    bool m_Persistent = false;
    bool m_Destroyed = false;
};

template <typename T>
T* CloneMap::MapComponent(T* original) const {
    if (!original) return nullptr;
    GameObject* copy = Map(&original->gameObject());
    if (copy == &original->gameObject()) return original;
    // The copy's component of the same kind at the same place among its kind.
    size_t index = 0;
    for (const auto& c : original->gameObject().components()) {
        if (c.get() == original) break;
        if (dynamic_cast<T*>(c.get())) ++index;
    }
    for (const auto& c : copy->components()) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            if (index-- == 0) return t;
        }
    }
    return nullptr;
}

}  // namespace engine
