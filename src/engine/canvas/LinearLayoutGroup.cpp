// Lists.
#include "engine/canvas/LinearLayoutGroup.h"

#include <algorithm>

#include "engine/layout/LayoutFields.h"

namespace engine {

void LinearLayoutGroup::ReadLayout(LayoutFields& fields) {
    ReadGroupFields(fields);
    fields.Get("spacing", spacing);
    fields.Get("childControlWidth", childControlWidth);
    fields.Get("childControlHeight", childControlHeight);
    fields.Get("childForceExpandWidth", childForceExpandWidth);
    fields.Get("childForceExpandHeight", childForceExpandHeight);
}

// The main axis takes the sum and the other the maximum: a horizontal list of 50x20 and 70x40 with
// spacing 10 and no padding needs 130x40.
glm::vec2 LinearLayoutGroup::PreferredSize(const RectTransform& self) const {
    const int axis = m_Vertical ? 1 : 0;
    glm::vec2 total{0, 0};
    int n = 0;
    ForEachLaidChild(self.gameObject(), [&](RectTransform& c) {
        const glm::vec2 s = PreferredSizeOf(c);
        total[axis] += s[axis];
        total[1 - axis] = std::max(total[1 - axis], s[1 - axis]);
        ++n;
    });
    if (n > 1) total[axis] += spacing * static_cast<float>(n - 1);
    return total + glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
}

// Lays children out from a running position that starts at the alignment offset and grows by each
// child's size plus spacing.
void LinearLayoutGroup::Arrange(RectTransform& self) {
    const int axis = m_Vertical ? 1 : 0;
    const Rect r = self.rect();
    const glm::vec2 inner{r.width - padding.left - padding.right, r.height - padding.top - padding.bottom};
    const glm::vec2 need =
        PreferredSize(self) - glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
    // Splits the alignment into column and row, three values to a row, so 7 is column 1 of row 2.
    // The part that lies along the list shifts the whole list; the other part aligns each child by
    // itself.
    const int col = static_cast<int>(childAlignment) % 3, row = static_cast<int>(childAlignment) / 3;
    // Never negative, so an overfull list begins at the leading edge instead of before it.
    const float slack = std::max(0.0f, inner[axis] - need[axis]);
    float along = (axis == 0 ? (col == 0   ? 0
                                : col == 1 ? slack / 2
                                           : slack)
                             : (row == 0   ? 0
                                : row == 1 ? slack / 2
                                           : slack));
    const bool controlAlong = axis == 0 ? childControlWidth : childControlHeight;
    const bool controlAcross = axis == 0 ? childControlHeight : childControlWidth;
    const bool expandAcross = axis == 0 ? childForceExpandHeight : childForceExpandWidth;
    ForEachLaidChild(self.gameObject(), [&](RectTransform& c) {
        // Starts from the preferred size when either side is controlled; the lines below then
        // restore sizeDelta on a side that is not. A horizontal list that controls only the height
        // therefore keeps each child's width.
        glm::vec2 size = controlAlong || controlAcross ? PreferredSizeOf(c) : c.sizeDelta;
        if (!controlAlong) size[axis] = c.sizeDelta[axis];
        // Overrides the preferred size, so children of different heights in a horizontal list all
        // become as tall as the padded area.
        if (controlAcross && expandAcross) size[1 - axis] = inner[1 - axis];
        if (!controlAcross) size[1 - axis] = c.sizeDelta[1 - axis];
        const float across = inner[1 - axis] - size[1 - axis];
        const int a = axis == 0 ? row : col;
        // Worked out per child, as sizes across may differ: in an inner height of 100, a centred
        // child of 40 is moved down by 30.
        const float acrossOff = a == 0 ? 0 : a == 1 ? across / 2 : across;
        glm::vec2 topLeft;
        topLeft[axis] = along;
        topLeft[1 - axis] = acrossOff;
        topLeft += glm::vec2(padding.left, padding.top);
        PlaceAtTopLeft(c, topLeft, size);
        // Uses the final size, after control was applied, so the next child starts right after
        // this one plus the spacing.
        along += size[axis] + spacing;
    });
}

}  // namespace engine
