// Grids.
#include "engine/canvas/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/layout/LayoutFields.h"

namespace engine {

// The shared padding and alignment come from the base class; the three fields after it are the
// grid's own.
void GridLayoutGroup::ReadLayout(LayoutFields& fields) {
    ReadGroupFields(fields);
    fields.Get("cellSize", cellSize);
    fields.Get("spacing", spacing);
    fields.Get("fixedColumnCount", fixedColumnCount);
}

// A positive fixed count wins over the width, and the result is at least 1, so callers can divide
// by it.
int GridLayoutGroup::ColumnCount(const RectTransform& self) const {
    if (fixedColumnCount > 0) return fixedColumnCount;
    const float inner = self.rect().width - padding.left - padding.right;
    const float step = cellSize.x + spacing.x;
    // Guards the division below when the cell and spacing add up to nothing or less.
    if (step <= 0) return 1;
    // The last column needs no spacing after it, so one spacing is added to the width: 320 inside
    // with cells of 100 and spacing 10 gives 330 / 110 = 3 columns. The small addend keeps a
    // quotient that rounds just below a whole number from losing a column.
    return std::max(1, static_cast<int>(std::floor((inner + spacing.x) / step + 1e-4f)));
}

glm::vec2 GridLayoutGroup::PreferredSize(const RectTransform& self) const {
    int n = 0;
    ForEachLaidChild(self.gameObject(), [&](RectTransform&) { ++n; });
    const int cols = ColumnCount(self);
    // Rounds up, so 7 children in 3 columns take 3 rows.
    const int rows = (n + cols - 1) / cols;
    const int usedCols = std::min(n, cols);
    return {padding.left + padding.right + static_cast<float>(usedCols) * cellSize.x +
                static_cast<float>(std::max(0, usedCols - 1)) * spacing.x,
            padding.top + padding.bottom + static_cast<float>(rows) * cellSize.y +
                static_cast<float>(std::max(0, rows - 1)) * spacing.y};
}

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

}  // namespace engine
