// Toggles that go together (tabs, choices): switching one on switches the one that was on off;
// without allowSwitchOff a click does not switch the last one off.
#pragma once

#include <vector>

#include "engine/GameObject.h"

namespace engine {

class Toggle;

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
