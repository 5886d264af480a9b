// What a canvas (or collider) object may answer: pointer down, up and click, drag, wheel, and
// keys while it is the selected object. A pointer event goes to the nearest object up the
// hierarchy from the one hit that has the handler.
#pragma once

#include <glm/vec2.hpp>

namespace engine {

class GameObject;

struct PointerEventData {
    int pointerId = 0;  // -1 left mouse button, -2 right, -3 middle; fingers from 0
    glm::vec2 position{0, 0};
    glm::vec2 delta{0, 0};
    glm::vec2 pressPosition{0, 0};
    glm::vec2 scrollDelta{0, 0};
    GameObject* hit = nullptr;           // what is under the pointer now
    GameObject* pointerPress = nullptr;  // what took the press
    GameObject* pointerDrag = nullptr;   // what takes the drag
    bool dragging = false;
    bool eligibleForClick = false;
    double pressTime = 0;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
struct IKeyHandler {
    virtual ~IKeyHandler() = default;
    // True when the key was used: the screens below do not get it.
    virtual bool OnKey(int keyCode) = 0;
};

}  // namespace engine
