// The home screen's scroll watcher: when the package grid starts and stops scrolling (the preview
// loader pauses meanwhile), whether an item view is in the viewport, and the smooth scroll of the
// song list to a row. Main thread.
#pragma once

#include <functional>

#include "engine/GameObject.h"
#include "engine/Task.h"

namespace engine {
class RectTransform;
class ScrollRect;
}  // namespace engine

class ItemH;

class ScrollViewStopDetector : public engine::Component {
public:
    static constexpr float kStartSpeed = 500;
    static constexpr float kStopSpeed = 50;
    static constexpr double kSmoothSeconds = 0.3;

    void Update() override;

    bool IsItemVisible(const engine::RectTransform* item) const;
    bool IsItemCenterVisible(const ItemH* item) const;
    engine::Task SmoothScrollTo(engine::RectTransform* targetItem);
    void ScrollTo(engine::RectTransform* targetItem);
    // Where the song list's content ends up so that the target is at the viewport's top.
    float EndY(const engine::RectTransform& targetItem) const;

    engine::RectTransform* viewport = nullptr;
    engine::RectTransform* content = nullptr;
    engine::ScrollRect* scrollRect = nullptr;
    engine::RectTransform* viewport_2 = nullptr;
    engine::RectTransform* content_2 = nullptr;
    bool isScrolling = false;
    std::function<void()> onScrollStarted;
    std::function<void()> onScrollStopped;
};
