// A slider between a minimum and a maximum, dragged along its rectangle's width (or height).
// Any change of the value, from a drag or from code, raises onValueChanged.
#pragma once

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/UIEvent.h"

namespace engine {

class RectTransform;

class Slider : public Component, public IPointerDownHandler, public IDragHandler {
public:
    std::unique_ptr<Component> Clone() const override;
    void RemapReferences(const CloneMap& map) override;
    void ReadLayout(LayoutFields& fields) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

    bool interactable = true;
    bool vertical = false;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    // Its anchors' far end follows the value.
    RectTransform* fillRect = nullptr;
    RectTransform* handleRect = nullptr;
    UIEvent<float> onValueChanged;

    float value() const { return m_Value; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float n);

private:
    void Set(float v, bool notify);
    void FromPointer(const glm::vec2& screen);
    void UpdateVisuals();
    float m_Value = 0;
};

}  // namespace engine
