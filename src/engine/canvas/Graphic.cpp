// Graphic fields.
#include "engine/canvas/Graphic.h"

#include "engine/canvas/RectTransform.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Looks the component up on each call, so no pointer is kept here that could go stale.
RectTransform* Graphic::rectTransform() const { return gameObject().GetComponent<RectTransform>(); }

// Called by the ReadLayout of both Image and RawImage before they read their own fields.
void Graphic::ReadGraphicFields(LayoutFields& fields) {
    fields.Get("color", color);
    fields.Get("raycastTarget", raycastTarget);
}

}  // namespace engine
