// Base of the layout groups, which place their active children inside their own rectangle each
// time the canvas lays out: padding, the alignment of what they hold, and the preferred size they
// need. Children are anchored at the group's upper left.
#pragma once

#include <glm/vec2.hpp>

#include "engine/GameObject.h"
#include "engine/canvas/RectTransform.h"
#include "engine/text/TextLayout.h"

namespace engine {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // Places the children inside `self`'s rectangle.
    virtual void Arrange(RectTransform& self) = 0;
    // What the group needs to hold its children.
    virtual glm::vec2 PreferredSize(const RectTransform& self) const = 0;
    // Reads "padding" [left, right, top, bottom] and "childAlignment".
    void ReadGroupFields(LayoutFields& fields);

protected:
    LayoutGroup() = default;
    LayoutGroup(const LayoutGroup&) = default;

    // The children that take part: active, not going away, with a rectangle.
    template <typename F>
    static void ForEachLaidChild(const GameObject& o, F&& f) {
        for (GameObject* c : o.children()) {
            if (!c->activeSelf() || c->IsDestroyed()) continue;
            if (auto* rt = c->GetComponent<RectTransform>()) f(*rt);
        }
    }
    // Anchors a child at the group's upper left and puts its upper-left corner at `topLeft`
    // (from the group's upper-left corner, y growing downwards) with `size`.
    static void PlaceAtTopLeft(RectTransform& child, const glm::vec2& topLeft, const glm::vec2& size);
};

// The preferred size of a child of a layout group: a group's, a text's, else its rectangle.
glm::vec2 PreferredSizeOf(const RectTransform& rt);

}  // namespace engine
