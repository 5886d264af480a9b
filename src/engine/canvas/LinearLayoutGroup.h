// A list layout: its active children one after another down (vertical) or across (horizontal),
// with padding, spacing and alignment, optionally sized to their preferred size or stretched
// across the list.
#pragma once

#include "engine/canvas/LayoutGroup.h"

namespace engine {

class LinearLayoutGroup : public LayoutGroup {
public:
    explicit LinearLayoutGroup(bool vertical) : m_Vertical(vertical) {}
    std::unique_ptr<Component> Clone() const override { return std::make_unique<LinearLayoutGroup>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    void Arrange(RectTransform& self) override;
    glm::vec2 PreferredSize(const RectTransform& self) const override;
    bool vertical() const { return m_Vertical; }

    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false;
    bool childForceExpandWidth = false, childForceExpandHeight = false;

private:
    bool m_Vertical;
};

}  // namespace engine
