// Objects, their hierarchy, components and their per-frame calls.
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace engine {

// Keeps the object tree and its components consistent while callbacks run and objects move, switch
// on or off, or go away. Attaching links a component to its object, the first fixed step or update
// starts it, and destruction ends its tasks and delayed calls before OnDestroy. Each object caches
// whether it is active in the hierarchy; SetActive and SetParent pass changes of that state down
// through RefreshActive. Parent and child pointers own nothing, so both sides of a link have to be
// changed together.
Component::~Component() = default;

Transform& Component::transform() const { return m_Object->transform(); }

Runtime& Component::runtime() const { return m_Object->runtime(); }

bool Component::isActiveAndEnabled() const {
    return m_Enabled && m_Object && m_Object->activeInHierarchy() && !m_Object->IsDestroyed();
}

TaskId Component::StartCoroutine(Task task) { return runtime().Loop().Tasks().Start(std::move(task), this); }

void Component::StopCoroutine(TaskId id) { runtime().Loop().Tasks().Stop(id); }

void Component::StopAllCoroutines() { runtime().Loop().Tasks().StopAll(this); }

FrameLoop::CallbackId Component::Invoke(double seconds, std::function<void()> fn) {
    return runtime().Loop().InvokeAfter(this, seconds, std::move(fn));
}

void Component::CancelInvoke() { runtime().Loop().CancelInvokes(this); }

GameObject::GameObject(Runtime& runtime, std::string name) : m_Runtime(runtime), m_Name(std::move(name)) {}

GameObject::~GameObject() {
    // Components go first, while the object still has its parent and children, so OnDestroy can
    // still look around the tree. Children are not destroyed here; they only lose their parent
    // pointer.
    DestroyComponents();
    m_Runtime.OnObjectGone(*this);
    Detach();
    for (GameObject* child : m_Children) child->m_Parent = nullptr;
    m_Children.clear();
}

Component& GameObject::Attach(std::unique_ptr<Component> component) {
    Component& ref = *component;
    // The owner has to be set before OnAttached, since gameObject() and runtime() go through it.
    // Moving the unique_ptr leaves the component at its address, so the reference stays valid.
    component->m_Object = this;
    m_Components.push_back(std::move(component));
    ref.OnAttached();
    return ref;
}

void GameObject::DestroyComponents() {
    // Last added, first gone; each one's tasks and delayed calls end before it does.
    while (!m_Components.empty()) {
        // Taken out of the list before OnDestroy, so GetComponent no longer finds it, though it
        // can still reach its object. The loop tests the list afresh each time and so also clears
        // components added during OnDestroy.
        auto c = std::move(m_Components.back());
        m_Components.pop_back();
        m_Runtime.Loop().Tasks().StopAll(c.get());
        m_Runtime.Loop().CancelInvokes(c.get());
        try {
            c->OnDestroy();
        } catch (const std::exception& e) {
            Log::Exception(std::string("OnDestroy: ") + e.what());
        }
        c.reset();
    }
}

bool GameObject::IsPersistent() const {
    for (const GameObject* o = this; o; o = o->m_Parent) {
        if (o->m_Persistent) return true;
    }
    return false;
}

void GameObject::SetActive(bool active) {
    if (m_Active == active) return;
    m_Active = active;
    // A root has no parent to switch it off, so it counts as having an active one.
    RefreshActive(m_Parent ? m_Parent->m_ActiveInHierarchy : true);
}

void GameObject::RefreshActive(bool parentActive) {
    const bool now = parentActive && m_Active;
    // An unchanged result ends the descent: below an inactive parent, switching a child on or off
    // fires no callbacks.
    if (now == m_ActiveInHierarchy) return;
    m_ActiveInHierarchy = now;
    // Indexed rather than iterated, because a callback may add components and reallocate the
    // vector. Disabled components get these calls too.
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i].get();
        try {
            if (now) {
                c->OnEnable();
            } else {
                c->OnDisable();
            }
        } catch (const std::exception& e) {
            Log::Exception(m_Name + (now ? ".OnEnable: " : ".OnDisable: ") + e.what());
        }
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->RefreshActive(now);
}

void GameObject::Detach() {
    if (!m_Parent) return;
    auto& siblings = m_Parent->m_Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Parent = nullptr;
}

bool GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    // A cycle would leave the walks up the parents, such as root() and IsChildOf, without an end.
    if (parent == this || (parent && parent->IsChildOf(*this))) {
        Log::Error("SetParent: " + m_Name + " cannot go under its own subtree");
        return false;
    }
    glm::vec3 pos{}, scale{};
    glm::quat rot{};
    // The world values are read while the old parent is still linked; after the move they would be
    // worked out from the new one.
    if (worldPositionStays) {
        pos = m_Transform.position();
        rot = m_Transform.rotation();
        scale = m_Transform.lossyScale();
    }
    Detach();
    m_Parent = parent;
    if (parent) parent->m_Children.push_back(this);
    m_Transform.MarkDirty();
    if (worldPositionStays) {
        const glm::vec3 parentScale = parent ? parent->transform().lossyScale() : glm::vec3(1);
        m_Transform.SetPosition(pos);
        // A world scale of 6 under a parent scale of 2 becomes a local 3. On an axis where the
        // parent's scale is zero, the world value is used as it is, avoiding a division by zero.
        m_Transform.SetRotation(rot);
        m_Transform.SetLocalScale({parentScale.x != 0 ? scale.x / parentScale.x : scale.x,
                                   parentScale.y != 0 ? scale.y / parentScale.y : scale.y,
                                   parentScale.z != 0 ? scale.z / parentScale.z : scale.z});
    }
    RefreshActive(parent ? parent->m_ActiveInHierarchy : true);
    return true;
}

int GameObject::GetSiblingIndex() const {
    if (!m_Parent) return 0;
    const auto& s = m_Parent->m_Children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void GameObject::SetSiblingIndex(int index) {
    if (!m_Parent) return;
    auto& s = m_Parent->m_Children;
    const int n = static_cast<int>(s.size());
    const int from = GetSiblingIndex();
    const int to = std::clamp(index, 0, n - 1);
    if (from == to) return;
    // Rotating shifts only the siblings between the two places and keeps their order. In A B C D,
    // moving A to index 2 gives B C A D, and moving D to index 1 gives A D B C.
    if (from < to) {
        std::rotate(s.begin() + from, s.begin() + from + 1, s.begin() + to + 1);
    } else {
        std::rotate(s.begin() + to, s.begin() + from, s.begin() + from + 1);
    }
}

void GameObject::SetAsLastSibling() {
    if (m_Parent) SetSiblingIndex(static_cast<int>(m_Parent->m_Children.size()) - 1);
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->m_Parent) o = o->m_Parent;
    return *o;
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
    for (const GameObject* o = m_Parent; o; o = o->m_Parent) {
        if (o == &ancestor) return true;
    }
    return false;
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* node = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "Judge//perfect" finds the same object as "Judge/perfect".
        if (part.empty()) continue;
        const GameObject* next = nullptr;
        for (const GameObject* child : node->m_Children) {
            // Objects marked destroyed are passed over, so a live sibling of the same name can be
            // found. The search never backs up: if the first match lacks the rest of the path, the
            // result is null.
            if (!child->m_Destroyed && child->m_Name == part) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
    }
    return const_cast<GameObject*>(node);
}

std::string GameObject::PathFrom(const GameObject& ancestor) const {
    if (this == &ancestor) return {};
    if (!IsChildOf(ancestor)) return {};
    std::string path = m_Name;
    for (const GameObject* o = m_Parent; o && o != &ancestor; o = o->m_Parent) path = o->m_Name + "/" + path;
    return path;
}

void GameObject::RunFixedUpdate() {
    if (!m_ActiveInHierarchy || m_Destroyed) return;
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i].get();
        if (!c->m_Enabled) continue;
        try {
            // Start comes before a component's first fixed step as well as its first update.
            if (!c->m_Started) {
                // Set before the call, so a Start that throws is not run again; this step's
                // FixedUpdate is skipped, but later ones run.
                c->m_Started = true;
                c->Start();
            }
            c->FixedUpdate();
        } catch (const std::exception& e) {
            Log::Exception(m_Name + ".FixedUpdate: " + e.what());
        }
        // Any callback may have deactivated or destroyed the object, in which case its remaining
        // components get no call.
        if (!m_ActiveInHierarchy || m_Destroyed) return;
    }
}

void GameObject::RunUpdate() {
    if (!m_ActiveInHierarchy || m_Destroyed) return;
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i].get();
        if (!c->m_Enabled) continue;
        try {
            // Shares the flag with RunFixedUpdate, so Start runs once, here if no fixed step came
            // first. A component disabled from the beginning starts only after it is enabled.
            if (!c->m_Started) {
                c->m_Started = true;
                c->Start();
            }
            c->Update();
        } catch (const std::exception& e) {
            Log::Exception(m_Name + ".Update: " + e.what());
        }
        if (!m_ActiveInHierarchy || m_Destroyed) return;
    }
}

}  // namespace engine
