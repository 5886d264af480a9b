// A one-line text field: a click gives it the focus; typed text (the window layer's text input
// events) goes in at the caret, Backspace and Delete remove, Left and Right move the caret,
// Return submits and ends the edit. The shown text is plain.
#pragma once

#include <string>

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/UIEvent.h"

namespace engine {

class Text;

class InputField : public Component, public IPointerClickHandler {
public:
    std::unique_ptr<Component> Clone() const override;
    void RemapReferences(const CloneMap& map) override;
    void ReadLayout(LayoutFields& fields) override;
    void OnPointerClick(PointerEventData& e) override;

    bool interactable = true;
    int characterLimit = 0;  // code points; 0: none
    Text* textComponent = nullptr;
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    UIEvent<const std::string&> onSubmit;

    const std::string& text() const { return m_Text; }
    void SetText(std::string text);
    bool isFocused() const { return m_Focused; }
    void ActivateInputField();
    void DeactivateInputField();
    // Caret in code points.
    size_t caretPosition() const { return m_Caret; }

    void AppendText(const std::string& utf8);
    void OnKey(int keyCode);

private:
    size_t CodePoints() const;
    size_t ByteOffset(size_t codePoint) const;
    void Changed();

    std::string m_Text;
    size_t m_Caret = 0;
    bool m_Focused = false;
};

}  // namespace engine
