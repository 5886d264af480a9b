// Objects, components and their per-frame calls.
#include "engine/GameObject.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace engine {

Component::~Component() = default;

Runtime& Component::runtime() const { return m_Object->runtime(); }

TaskId Component::StartCoroutine(Task task) { return runtime().Loop().Tasks().Start(std::move(task), this); }

void Component::StopCoroutine(TaskId id) { runtime().Loop().Tasks().Stop(id); }

void Component::StopAllCoroutines() { runtime().Loop().Tasks().StopAll(this); }

FrameLoop::CallbackId Component::Invoke(double seconds, std::function<void()> fn) {
    return runtime().Loop().InvokeAfter(this, seconds, std::move(fn));
}

void Component::CancelInvoke() { runtime().Loop().CancelInvokes(this); }

GameObject::GameObject(Runtime& runtime, std::string name) : m_Runtime(runtime), m_Name(std::move(name)) {}

GameObject::~GameObject() { DestroyComponents(); }

void GameObject::DestroyComponents() {
    // Last added, first gone; each one's tasks and delayed calls end before it does.
    while (!m_Components.empty()) {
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

void GameObject::RunFixedUpdate() {
    if (!m_Active || m_Destroyed) return;
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i].get();
        try {
            // Start comes before a component's first fixed step as well as its first update.
            if (!c->m_Started) {
                c->m_Started = true;
                c->Start();
            }
            c->FixedUpdate();
        } catch (const std::exception& e) {
            Log::Exception(m_Name + ".FixedUpdate: " + e.what());
        }
    }
}

void GameObject::RunUpdate() {
    if (!m_Active || m_Destroyed) return;
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i].get();
        try {
            if (!c->m_Started) {
                c->m_Started = true;
                c->Start();
            }
            c->Update();
        } catch (const std::exception& e) {
            Log::Exception(m_Name + ".Update: " + e.what());
        }
    }
}

}  // namespace engine
