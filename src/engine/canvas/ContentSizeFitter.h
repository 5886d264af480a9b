// Sizes its object to its preferred size on either axis: the text's, or the layout group's.
#pragma once

#include "engine/GameObject.h"

namespace engine {

class RectTransform;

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

}  // namespace engine
