// Fitting sizes.
#include "engine/canvas/ContentSizeFitter.h"

#include "engine/canvas/LayoutGroup.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Turns a layout word per axis into a fit, where any word but "preferred" leaves the axis alone,
// and sizes a rectangle to its preferred size on the fitted axes.
void ContentSizeFitter::ReadLayout(LayoutFields& fields) {
    std::string h, v;
    fields.Get("horizontalFit", h);
    fields.Get("verticalFit", v);
    horizontalFit = h == "preferred" ? Fit::Preferred : Fit::Unconstrained;
    verticalFit = v == "preferred" ? Fit::Preferred : Fit::Unconstrained;
}

void ContentSizeFitter::Fit(RectTransform& self) const {
    if (horizontalFit == Fit::Unconstrained && verticalFit == Fit::Unconstrained) return;
    // Measured once, before either axis changes.
    const glm::vec2 pref = PreferredSizeOf(self);
    if (horizontalFit == Fit::Preferred) self.SetSizeWithCurrentAnchors(0, pref.x);
    if (verticalFit == Fit::Preferred) self.SetSizeWithCurrentAnchors(1, pref.y);
}

}  // namespace engine
