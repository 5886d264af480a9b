// Canvas group fields.
#include "engine/canvas/CanvasGroup.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

void CanvasGroup::ReadLayout(LayoutFields& fields) {
    fields.Get("alpha", alpha);
    fields.Get("interactable", interactable);
    fields.Get("blocksRaycasts", blocksRaycasts);
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        const auto* g = o->GetComponent<CanvasGroup>();
        if (g && g->isActiveAndEnabled() && !g->interactable) return false;
    }
    return true;
}

}  // namespace engine
