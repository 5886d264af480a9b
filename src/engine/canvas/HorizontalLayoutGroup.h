// A list that lines its children up from left to right.
#pragma once

#include "engine/canvas/LinearLayoutGroup.h"

namespace engine {

class HorizontalLayoutGroup : public LinearLayoutGroup {
public:
    HorizontalLayoutGroup() : LinearLayoutGroup(false) {}
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<HorizontalLayoutGroup>(*this);
    }
};

}  // namespace engine
