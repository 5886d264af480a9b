// Buttons.
#include "engine/canvas/Button.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

// A click raises onClick only while interactable is set; Clone carries over that flag and the
// enabled state, but not the onClick listeners.
std::unique_ptr<Component> Button::Clone() const {
    auto b = std::make_unique<Button>();
    b->interactable = interactable;
    b->SetEnabled(enabled());
    return b;
}

void Button::ReadLayout(LayoutFields& fields) { fields.Get("interactable", interactable); }

void Button::OnPointerClick(PointerEventData& /*e*/) {
    if (interactable) onClick.Invoke();
}

}  // namespace engine
