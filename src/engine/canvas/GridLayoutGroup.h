// A grid layout: cells of one size in rows, with spacing and padding, in a fixed number of
// columns or as many as the group's width holds.
#pragma once

#include "engine/canvas/LayoutGroup.h"

namespace engine {

class GridLayoutGroup : public LayoutGroup {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<GridLayoutGroup>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    void Arrange(RectTransform& self) override;
    glm::vec2 PreferredSize(const RectTransform& self) const override;
    // Columns for the group's current width (the fixed count, or as many as fit, at least 1).
    int ColumnCount(const RectTransform& self) const;

    glm::vec2 cellSize{100, 100};
    glm::vec2 spacing{0, 0};
    int fixedColumnCount = 0;  // 0: as many as fit
};

}  // namespace engine
