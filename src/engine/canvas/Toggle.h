// A toggle and its group. Switching a toggle on raises its onValueChanged once; setting the value
// it already has raises nothing. In a group, switching one on switches the one that was on off
// (which raises its own event); without allowSwitchOff a click does not switch the last one off.
#pragma once

#include <vector>

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/UIEvent.h"

namespace engine {

class ToggleGroup;

class Toggle : public Component, public IPointerClickHandler {
public:
    ~Toggle() override;
    std::unique_ptr<Component> Clone() const override;
    void RemapReferences(const CloneMap& map) override;
    void ReadLayout(LayoutFields& fields) override;
    void Awake() override;
    void OnPointerClick(PointerEventData& e) override;

    bool interactable = true;
    // Shown while on (the check mark).
    GameObject* graphic = nullptr;
    UIEvent<bool> onValueChanged;

    bool isOn() const { return m_IsOn; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* group() const { return m_Group; }
    void SetGroup(ToggleGroup* group);

private:
    void Set(bool on, bool notify);

    bool m_IsOn = false;
    ToggleGroup* m_Group = nullptr;
};

class ToggleGroup : public Component {
public:
    std::unique_ptr<Component> Clone() const override;
    void ReadLayout(LayoutFields& fields) override;

    bool allowSwitchOff = false;
    const std::vector<Toggle*>& Toggles() const { return m_Toggles; }
    Toggle* ActiveToggle() const;
    void SetAllTogglesOff(bool notify = true);

private:
    friend class Toggle;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyOn(Toggle* t, bool notify);
    std::vector<Toggle*> m_Toggles;
};

}  // namespace engine
