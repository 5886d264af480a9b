// Hands the frame's pointer events to the canvases: hit test from the topmost canvas down (a
// world collider under the main camera when no canvas graphic is hit), then pointer down, up,
// click (up on the object that took the down), drag after 10 pixels, and the wheel, each to the
// nearest handler up the hierarchy. It keeps the selected object, which gets typed text and
// the editing keys, and the keys its key handler uses before anything else does.
#pragma once

#include <vector>

#include "engine/canvas/EventHandlers.h"
#include "engine/input/KeyInput.h"
#include "engine/input/PointerInput.h"

namespace engine {

class Canvas;
class Runtime;

class EventSystem {
public:
    static constexpr float kDragThreshold = 10;

    explicit EventSystem(Runtime& runtime) : m_Runtime(runtime) {}

    // Main thread, once per frame after the pointer input took up its events.
    void Process(const PointerInput& input);
    void OnKey(const KeyEvent& key);

    GameObject* Raycast(const glm::vec2& screen) const;
    GameObject* selected() const { return m_Selected; }
    void SetSelected(GameObject* object);
    // Forgets an object that is going away.
    void Forget(const GameObject& object);

    template <typename I>
    static I* FindHandler(GameObject* from, GameObject** owner = nullptr);

private:
    PointerEventData* Data(int id);
    void Down(PointerEventData& e);
    void Move(PointerEventData& e, const glm::vec2& to);
    void Up(PointerEventData& e);
    void Release(int id);

    Runtime& m_Runtime;
    mutable std::vector<const Canvas*> m_CanvasOrder;
    std::vector<PointerEventData> m_Pointers;
    GameObject* m_Selected = nullptr;
};

}  // namespace engine

#include "engine/GameObject.h"

namespace engine {

template <typename I>
I* EventSystem::FindHandler(GameObject* from, GameObject** owner) {
    for (GameObject* o = from; o; o = o->parent()) {
        for (const auto& c : o->components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<I*>(c.get())) {
                if (owner) *owner = o;
                return h;
            }
        }
    }
    return nullptr;
}

}  // namespace engine
