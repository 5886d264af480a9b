// Text fields.
#include "engine/canvas/InputField.h"

#include "engine/Runtime.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/EventSystem.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "engine/layout/LayoutFields.h"
#include "engine/text/TextLayout.h"

namespace engine {
namespace {
// In UTF-8 the second and later bytes of a code point have the top bits 10. In the two bytes C3
// A9, C3 starts the code point and A9 continues it, so counting the bytes that fail this test
// counts code points.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// Copies field by field: listeners, focus and caret stay behind, so a clone starts unfocused with
// its caret at 0. Its textComponent still points at the source's text until RemapReferences runs.
std::unique_ptr<Component> InputField::Clone() const {
    auto f = std::make_unique<InputField>();
    f->interactable = interactable;
    f->characterLimit = characterLimit;
    f->textComponent = textComponent;
    f->m_Text = m_Text;
    f->SetEnabled(enabled());
    return f;
}

void InputField::RemapReferences(const CloneMap& map) { textComponent = map.MapComponent(textComponent); }

void InputField::ReadLayout(LayoutFields& fields) {
    fields.Get("interactable", interactable);
    fields.Get("characterLimit", characterLimit);
    fields.Get("text", m_Text);
    textComponent = fields.Component<Text>("textComponent", "Text");
    // Counted after the text is read, which puts the caret at its end. The shown text is set
    // directly instead of through Changed, so loading raises no onValueChanged.
    m_Caret = CodePoints();
    if (textComponent) textComponent->SetText(m_Text);
}

size_t InputField::CodePoints() const {
    size_t n = 0;
    for (char c : m_Text) n += IsContinuation(c) ? 0 : 1;
    return n;
}

// Turns a caret position into a byte index; a position at or past the end gives the byte length.
// For the bytes 61 C3 A9 62, position 2 gives byte 3.
size_t InputField::ByteOffset(size_t cp) const {
    size_t i = 0, n = 0;
    while (i < m_Text.size()) {
        if (!IsContinuation(m_Text[i])) {
            if (n == cp) return i;
            ++n;
        }
        ++i;
    }
    return m_Text.size();
}

void InputField::Changed() {
    if (textComponent) textComponent->SetText(m_Text);
    onValueChanged.Invoke(m_Text);
}

// An equal text returns early, so a listener that sets the same value again does not start another
// round of events. The caret is clamped to the new length before listeners run.
void InputField::SetText(std::string text) {
    if (text == m_Text) return;
    m_Text = std::move(text);
    m_Caret = std::min(m_Caret, CodePoints());
    Changed();
}

void InputField::ActivateInputField() {
    if (!interactable || !CanvasGroup::AllowsInteraction(gameObject())) return;
    m_Focused = true;
    m_Caret = CodePoints();
    runtime().Events().SetSelected(&gameObject());
}

// Clears the flag before the event, so a listener that calls this again gets no second onEndEdit.
void InputField::DeactivateInputField() {
    if (!m_Focused) return;
    m_Focused = false;
    onEndEdit.Invoke(m_Text);
}

void InputField::OnPointerClick(PointerEventData& /*e*/) { ActivateInputField(); }

// Filters the input into one run of bytes and inserts it in one go, so a longer piece of text
// raises one change event.
void InputField::AppendText(const std::string& utf8) {
    if (!m_Focused || !interactable) return;
    std::vector<std::pair<char32_t, size_t>> cps;
    TextLayout::DecodeUtf8(utf8, cps);
    std::string insert;
    size_t count = CodePoints();
    for (size_t k = 0; k < cps.size(); ++k) {
        const char32_t c = cps[k].first;
        // Control characters never enter a one-line field.
        if (c < 0x20 || c == 0x7F || c == 0xFFFD) continue;
        // The limit covers text already held plus what was accepted so far: with a limit of 5 and
        // 3 held, the first 2 acceptable code points go in and the rest is dropped. Skipped
        // control characters use up no room.
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        // Each decoded entry carries its starting byte, so a code point ends where the next one
        // starts, or at the end of the input. This copies the original bytes without encoding them
        // again.
        const size_t end = k + 1 < cps.size() ? cps[k + 1].second : utf8.size();
        insert.append(utf8, cps[k].second, end - cps[k].second);
        ++count;
    }
    if (insert.empty()) return;
    const size_t at = ByteOffset(m_Caret);
    m_Text.insert(at, insert);
    size_t added = 0;
    for (char c : insert) added += IsContinuation(c) ? 0 : 1;
    // The caret moves by code points, not bytes, or it would overshoot after any multi-byte
    // character.
    m_Caret += added;
    Changed();
}

void InputField::OnKey(int keyCode) {
    if (!m_Focused) return;
    switch (keyCode) {
        case KeyCodes::Backspace:
            if (m_Caret > 0) {
                // Both offsets are taken before the erase, so all bytes of the code point go
                // together. With the caret at 2 in 61 C3 A9 62, bytes 1 and 2 are removed and the
                // caret becomes 1.
                const size_t a = ByteOffset(m_Caret - 1), b = ByteOffset(m_Caret);
                m_Text.erase(a, b - a);
                --m_Caret;
                Changed();
            }
            break;
        case KeyCodes::Delete:
            if (m_Caret < CodePoints()) {
                // Removes the code point after the caret, so the caret stays where it is.
                const size_t a = ByteOffset(m_Caret), b = ByteOffset(m_Caret + 1);
                m_Text.erase(a, b - a);
                Changed();
            }
            break;
        case KeyCodes::LeftArrow:
            if (m_Caret > 0) --m_Caret;
            break;
        case KeyCodes::RightArrow:
            if (m_Caret < CodePoints()) ++m_Caret;
            break;
        case KeyCodes::Return:
            // Submit fires before the end of the edit; if a submit listener already ended it, the
            // next call does nothing.
            onSubmit.Invoke(m_Text);
            DeactivateInputField();
            break;
        default:
            break;
    }
}

}  // namespace engine
