// Placing children in lists and grids, and fitting sizes.
#include "engine/canvas/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas/Text.h"
#include "engine/layout/LayoutFields.h"

namespace engine {
namespace {

// Calls f for each child that takes part in layout; inactive or destroyed children and those
// without a RectTransform are skipped. Measuring and placing both go through here, so they agree
// on which children count and on their order.
template <typename F>
void ForEachLaidChild(const GameObject& o, F&& f) {
    for (GameObject* c : o.children()) {
        if (!c->activeSelf() || c->IsDestroyed()) continue;
        if (auto* rt = c->GetComponent<RectTransform>()) f(*rt);
    }
}

// Both anchors sit on the group's upper-left corner, which makes sizeDelta the child's actual
// size. The position is that of the pivot, with y pointing up: top left (10, 20), size (100, 40)
// and a centred pivot give (60, -40).
void PlaceAtTopLeft(RectTransform& child, const glm::vec2& topLeft, const glm::vec2& size) {
    child.anchorMin = child.anchorMax = {0, 1};
    child.sizeDelta = size;
    // The pivot's place from the group's upper-left corner (y grows downwards in topLeft).
    child.anchoredPosition = {topLeft.x + size.x * child.pivot.x, -topLeft.y - size.y * (1 - child.pivot.y)};
}

}  // namespace

// A layout group on the object wins over a text. A group measures its own children through this
// same function, so nested groups are sized from the inside out.
glm::vec2 PreferredSizeOf(const RectTransform& rt) {
    if (const auto* g = rt.gameObject().GetComponent<LayoutGroup>()) return g->PreferredSize(rt);
    if (const auto* t = rt.gameObject().GetComponent<Text>())
        return {t->preferredWidth(), t->preferredHeight()};
    // Uses the rectangle when at least one side is positive, otherwise falls back to sizeDelta.
    return rt.rect().size().x > 0 || rt.rect().size().y > 0 ? rt.rect().size() : rt.sizeDelta;
}

void LayoutGroup::ReadGroupFields(LayoutFields& fields) {
    glm::vec4 p{padding.left, padding.right, padding.top, padding.bottom};
    fields.Get("padding", p);  // left, right, top, bottom
    padding = {p.x, p.y, p.z, p.w};
    std::string a;
    fields.Get("childAlignment", a);
    // The current alignment is passed along as the fallback value.
    childAlignment = TextAnchorFromName(a, childAlignment);
}

void LinearLayoutGroup::ReadLayout(LayoutFields& fields) {
    ReadGroupFields(fields);
    fields.Get("spacing", spacing);
    fields.Get("childControlWidth", childControlWidth);
    fields.Get("childControlHeight", childControlHeight);
    fields.Get("childForceExpandWidth", childForceExpandWidth);
    fields.Get("childForceExpandHeight", childForceExpandHeight);
}

// Adds sizes up along the list and takes the largest across it. A vertical list of 100x20 and
// 80x30 with spacing 5 and no padding gives 100x55.
glm::vec2 LinearLayoutGroup::PreferredSize(const RectTransform& self) const {
    // Index into a glm vector: 0 is x, 1 is y, and 1 - axis is the side across the list.
    const int axis = m_Vertical ? 1 : 0;
    glm::vec2 total{0, 0};
    int n = 0;
    ForEachLaidChild(self.gameObject(), [&](RectTransform& c) {
        const glm::vec2 s = PreferredSizeOf(c);
        total[axis] += s[axis];
        total[1 - axis] = std::max(total[1 - axis], s[1 - axis]);
        ++n;
    });
    // Spacing lies between children only, so a single child or none adds nothing.
    if (n > 1) total[axis] += spacing * static_cast<float>(n - 1);
    return total + glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
}

// Finds where the list starts from the free space and the alignment, then walks the children in
// order, sizing and placing each one. Child rectangles are overwritten, including their anchors.
void LinearLayoutGroup::Arrange(RectTransform& self) {
    const int axis = m_Vertical ? 1 : 0;
    const Rect r = self.rect();
    const glm::vec2 inner{r.width - padding.left - padding.right, r.height - padding.top - padding.bottom};
    // PreferredSize includes the padding, while inner leaves it out, so it is taken off again
    // before the two are compared.
    const glm::vec2 need =
        PreferredSize(self) - glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
    // The alignment values run row by row, three to a row: value 5 gives column 2 and row 1, that
    // is right and middle.
    const int col = static_cast<int>(childAlignment) % 3, row = static_cast<int>(childAlignment) / 3;
    // Held at zero so that a list too long for its group starts at the leading edge and runs over
    // the far end. With 300 inside and 200 needed, middle alignment starts at 50.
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
        // Measures the child only if the group controls at least one side; a side it does not
        // control gets the child's own sizeDelta back below.
        glm::vec2 size = controlAlong || controlAcross ? PreferredSizeOf(c) : c.sizeDelta;
        if (!controlAlong) size[axis] = c.sizeDelta[axis];
        // Stretching across works only together with control of that side; it replaces the
        // preferred size with the full inner size.
        if (controlAcross && expandAcross) size[1 - axis] = inner[1 - axis];
        if (!controlAcross) size[1 - axis] = c.sizeDelta[1 - axis];
        // Unlike the slack along the list, this may be negative: a centred child of 140 in 100
        // gets an offset of -20 and sticks out evenly on both sides.
        const float across = inner[1 - axis] - size[1 - axis];
        const int a = axis == 0 ? row : col;
        const float acrossOff = a == 0 ? 0 : a == 1 ? across / 2 : across;
        glm::vec2 topLeft;
        topLeft[axis] = along;
        topLeft[1 - axis] = acrossOff;
        // Offsets so far are relative to the padded area; the padding is added once here and never
        // enters the running position.
        topLeft += glm::vec2(padding.left, padding.top);
        PlaceAtTopLeft(c, topLeft, size);
        along += size[axis] + spacing;
    });
}

void GridLayoutGroup::ReadLayout(LayoutFields& fields) {
    ReadGroupFields(fields);
    fields.Get("cellSize", cellSize);
    fields.Get("spacing", spacing);
    fields.Get("fixedColumnCount", fixedColumnCount);
}

// Arrange and PreferredSize both take their column count from here, so the measured grid matches
// the placed one.
int GridLayoutGroup::ColumnCount(const RectTransform& self) const {
    if (fixedColumnCount > 0) return fixedColumnCount;
    const float inner = self.rect().width - padding.left - padding.right;
    const float step = cellSize.x + spacing.x;
    if (step <= 0) return 1;
    // The added spacing makes up for the last column, which has none after it: 210 inside with
    // cells of 100 and spacing 10 gives 220 / 110 = 2 columns. A group narrower than one cell
    // still gets 1.
    return std::max(1, static_cast<int>(std::floor((inner + spacing.x) / step + 1e-4f)));
}

glm::vec2 GridLayoutGroup::PreferredSize(const RectTransform& self) const {
    int n = 0;
    ForEachLaidChild(self.gameObject(), [&](RectTransform&) { ++n; });
    const int cols = ColumnCount(self);
    const int rows = (n + cols - 1) / cols;
    // A grid with fewer children than columns is only as wide as its children: 2 children in 4
    // columns need two cells and one spacing.
    const int usedCols = std::min(n, cols);
    return {padding.left + padding.right + static_cast<float>(usedCols) * cellSize.x +
                static_cast<float>(std::max(0, usedCols - 1)) * spacing.x,
            padding.top + padding.bottom + static_cast<float>(rows) * cellSize.y +
                static_cast<float>(std::max(0, rows - 1)) * spacing.y};
}

// Fills row by row and gives each child the cell size, whatever its own size was. In 3 columns the
// child with index 4 lands in column 1 of row 1.
void GridLayoutGroup::Arrange(RectTransform& self) {
    const int cols = ColumnCount(self);
    int i = 0;
    ForEachLaidChild(self.gameObject(), [&](RectTransform& c) {
        const int col = i % cols, row = i / cols;
        PlaceAtTopLeft(c,
                       {padding.left + static_cast<float>(col) * (cellSize.x + spacing.x),
                        padding.top + static_cast<float>(row) * (cellSize.y + spacing.y)},
                       cellSize);
        ++i;
    });
}

// Any name other than "preferred", or none, leaves that side unconstrained.
void ContentSizeFitter::ReadLayout(LayoutFields& fields) {
    std::string h, v;
    fields.Get("horizontalFit", h);
    fields.Get("verticalFit", v);
    horizontalFit = h == "preferred" ? Fit::Preferred : Fit::Unconstrained;
    verticalFit = v == "preferred" ? Fit::Preferred : Fit::Unconstrained;
}

void ContentSizeFitter::Fit(RectTransform& self) const {
    if (horizontalFit == Fit::Unconstrained && verticalFit == Fit::Unconstrained) return;
    // Measured once before either side is changed, so setting the width does not alter the height
    // applied in this call.
    const glm::vec2 pref = PreferredSizeOf(self);
    if (horizontalFit == Fit::Preferred) self.SetSizeWithCurrentAnchors(0, pref.x);
    if (verticalFit == Fit::Preferred) self.SetSizeWithCurrentAnchors(1, pref.y);
}

}  // namespace engine
