// Layout groups place their active children: vertical and horizontal lists (padding, spacing,
// alignment, optional control of the children's size) and grids (cell size, spacing, a fixed
// column count or as many columns as fit). Children are anchored at the group's upper left.
// A content size fitter sizes its object to its preferred size (the text's, or the group's).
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
    void ReadGroupFields(LayoutFields& fields);

protected:
    LayoutGroup() = default;
    LayoutGroup(const LayoutGroup&) = default;
};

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

class ContentSizeFitter : public Component {
public:
    enum class Fit { Unconstrained, Preferred };
    std::unique_ptr<Component> Clone() const override { return std::make_unique<ContentSizeFitter>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    Fit horizontalFit = Fit::Unconstrained;
    Fit verticalFit = Fit::Unconstrained;
    // Sets the size of `self` from its text or layout group.
    void Fit(RectTransform& self) const;
};

// The preferred size of a child of a layout group: a text's, a group's, else its rectangle.
glm::vec2 PreferredSizeOf(const RectTransform& rt);

}  // namespace engine

namespace engine {

class VerticalLayoutGroup : public LinearLayoutGroup {
public:
    VerticalLayoutGroup() : LinearLayoutGroup(true) {}
    std::unique_ptr<Component> Clone() const override { return std::make_unique<VerticalLayoutGroup>(*this); }
};

class HorizontalLayoutGroup : public LinearLayoutGroup {
public:
    HorizontalLayoutGroup() : LinearLayoutGroup(false) {}
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<HorizontalLayoutGroup>(*this);
    }
};

}  // namespace engine
