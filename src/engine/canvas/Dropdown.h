// A dropdown: a list of option texts and the chosen index. Setting the value raises
// onValueChanged only when it changes; clearing and re-adding options keeps the index. A click
// opens the list (its "Template" child, when the layout has one); Select picks an option as a
// click on it would.
#pragma once

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/UIEvent.h"

namespace engine {

class Text;

class Dropdown : public Component, public IPointerClickHandler {
public:
    std::unique_ptr<Component> Clone() const override;
    void RemapReferences(const CloneMap& map) override;
    void ReadLayout(LayoutFields& fields) override;
    void Awake() override;
    void OnPointerClick(PointerEventData& e) override;

    bool interactable = true;
    Text* captionText = nullptr;
    GameObject* templateObject = nullptr;
    UIEvent<int> onValueChanged;

    const std::vector<std::string>& options() const { return m_Options; }
    void ClearOptions();
    void AddOptions(const std::vector<std::string>& options);
    int value() const { return m_Value; }
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    void Show();
    void Hide();
    bool IsExpanded() const { return m_Expanded; }
    void Select(int index);
    void RefreshShownValue();

private:
    void Set(int value, bool notify);
    std::vector<std::string> m_Options;
    int m_Value = 0;
    bool m_Expanded = false;
};

}  // namespace engine
