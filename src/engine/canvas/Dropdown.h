// A dropdown: a list of option texts and the chosen index. Setting the value raises
// onValueChanged only when it changes; clearing and re-adding options keeps the index. A click
// opens the pop-up list: a copy of the template (kept inactive) with one copy of its item per
// option, each showing its option's text and the current one marked on its toggle. Choosing an
// item sets the value and closes the list; so does a click anywhere outside it. The open list
// stands over the whole canvas, above everything drawn before it, as tall as its items. Where it
// would leave the canvas it opens on the other side of the dropdown; where neither side has room
// it takes the larger one and its items scroll (wheel, drag). While it is open the arrow keys move the mark,
// Return picks the marked item and Escape closes the list; those keys go no further.
#pragma once

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/UIEvent.h"

namespace engine {

class DropdownPopup;
class Text;

class Dropdown : public Component, public IPointerClickHandler, public IKeyHandler {
public:
    ~Dropdown() override;
    std::unique_ptr<Component> Clone() const override;
    void RemapReferences(const CloneMap& map) override;
    void ReadLayout(LayoutFields& fields) override;
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPointerClick(PointerEventData& e) override;
    bool OnKey(int keyCode) override;

    bool interactable = true;
    Text* captionText = nullptr;
    // The list's model, under this object. Its item is the first object in it with a Toggle (or
    // else a Button); the item's label is itemText, or else the first Text in the item.
    GameObject* templateObject = nullptr;
    Text* itemText = nullptr;
    UIEvent<int> onValueChanged;

    const std::vector<std::string>& options() const { return m_Options; }
    void ClearOptions();
    void AddOptions(const std::vector<std::string>& options);
    int value() const { return m_Value; }
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    // Opens and closes the pop-up list.
    void Show();
    void Hide();
    bool IsExpanded() const { return m_Expanded; }
    // The open list's root (under the canvas root), or null.
    GameObject* List() const;
    // Picks an option as a click on its item does: sets the value and closes the list.
    void Select(int index);
    // The item the keys have marked in the open list (the value when it opens); -1 when closed.
    int Highlighted() const { return m_Expanded ? m_Highlight : -1; }
    void RefreshShownValue();

private:
    friend class DropdownPopup;
    void Set(int value, bool notify);
    void BuildList();
    // Sizes the laid-out list to its items and keeps it inside the holder's rectangle.
    void PlaceList(GameObject& holder, GameObject& list, GameObject* content, float itemsHeight);
    void MarkCurrent();
    void MoveHighlight(int step);
    void ScrollIntoView(int index);

    std::vector<std::string> m_Options;
    int m_Value = 0;
    int m_Highlight = 0;
    bool m_Expanded = false;
    DropdownPopup* m_Popup = nullptr;
};

}  // namespace engine
