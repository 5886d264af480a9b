// A scroll view: content moved inside a viewport by drag and the wheel, held inside the
// viewport's bounds, and carried on after a drag by its velocity, which decays by
// decelerationRate per second. Velocity is in canvas units per second; the normalised position
// is 0 at the bottom (left) and 1 at the top (right).
#pragma once

#include <glm/vec2.hpp>

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/UIEvent.h"

namespace engine {

class RectTransform;

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    std::unique_ptr<Component> Clone() const override;
    void RemapReferences(const CloneMap& map) override;
    void ReadLayout(LayoutFields& fields) override;
    void Update() override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;  // null: this object
    bool horizontal = false, vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 30;
    UIEvent<glm::vec2> onValueChanged;

    const glm::vec2& velocity() const { return m_Velocity; }
    void SetVelocity(const glm::vec2& v) { m_Velocity = v; }
    void StopMovement() { m_Velocity = {0, 0}; }
    glm::vec2 normalizedPosition() const;
    void SetNormalizedPosition(const glm::vec2& n);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float y);
    bool dragging() const { return m_Dragging; }

private:
    RectTransform* View() const;
    float ScaleFactor() const;
    // How far content may move on each axis from the top-left aligned position (>= 0).
    glm::vec2 Range() const;
    void MoveContent(const glm::vec2& delta);
    void Clamp();

    glm::vec2 m_Velocity{0, 0};
    glm::vec2 m_DragStartPointer{0, 0}, m_DragStartContent{0, 0}, m_LastPointer{0, 0};
    double m_LastDragTime = 0;
    bool m_Dragging = false;
};

}  // namespace engine
