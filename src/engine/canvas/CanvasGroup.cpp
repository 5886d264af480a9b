// Canvas group fields.
#include "engine/canvas/CanvasGroup.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

// Fills the group's alpha and its two pointer switches from the layout fields of the same names.
void CanvasGroup::ReadLayout(LayoutFields& fields) {
    fields.Get("alpha", alpha);
    fields.Get("interactable", interactable);
    fields.Get("blocksRaycasts", blocksRaycasts);
}

}  // namespace engine
