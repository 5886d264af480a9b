// Objects with components: the engine's unit of things that live in a scene, get per-frame
// calls, and own tasks and delayed calls that end with them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Task.h"

namespace engine {

class GameObject;
class Runtime;

class Component {
public:
    virtual ~Component();
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}

    GameObject& gameObject() const { return *m_Object; }
    Runtime& runtime() const;

    // Tasks and delayed calls owned by this component; both stop when it is destroyed.
    TaskId StartCoroutine(Task task);
    void StopCoroutine(TaskId id);
    void StopAllCoroutines();
    FrameLoop::CallbackId Invoke(double seconds, std::function<void()> fn);
    void CancelInvoke();

private:
    friend class GameObject;
    GameObject* m_Object = nullptr;
    bool m_Started = false;
};

class GameObject {
public:
    GameObject(Runtime& runtime, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return m_Name; }
    Runtime& runtime() const { return m_Runtime; }

    bool activeSelf() const { return m_Active; }
    void SetActive(bool active) { m_Active = active; }
    // Kept when another scene loads.
    void DontDestroyOnLoad() { m_Persistent = true; }
    bool IsPersistent() const { return m_Persistent; }
    bool IsDestroyed() const { return m_Destroyed; }

    // Awake runs at once; Start runs before the component's first Update.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        c->m_Object = this;
        m_Components.push_back(std::move(c));
        ref.Awake();
        return ref;
    }

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : m_Components) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }

private:
    friend class Runtime;
    void RunFixedUpdate();
    void RunUpdate();
    void DestroyComponents();

    Runtime& m_Runtime;
    std::string m_Name;
    std::vector<std::unique_ptr<Component>> m_Components;
    bool m_Active = true;
    bool m_Persistent = false;
    bool m_Destroyed = false;
};

}  // namespace engine
