// Scroll start and stop with two thresholds, visibility tests on world corners, and the smooth
// scroll of the song list.
#include "ui/home/ScrollViewStopDetector.h"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "ui/home/ItemH.h"

// Reports when the grid starts and stops scrolling, tests whether items lie in the viewport, and
// moves the song list to a row. The start and stop speeds differ, so a speed between them, such as
// 300, keeps the current state and does not make the callbacks alternate. The flag changes before
// its callback runs, so the callback sees the new state. Both scrolling methods take their
// destination from EndY.
void ScrollViewStopDetector::Update() {
    if (!scrollRect) return;
    const float v = std::fabs(scrollRect->velocity().y);
    if (isScrolling) {
        if (v < kStopSpeed) {
            isScrolling = false;
            if (onScrollStopped) onScrollStopped();
        }
    } else if (v > kStartSpeed) {
        isScrolling = true;
        if (onScrollStarted) onScrollStarted();
    }
}

bool ScrollViewStopDetector::IsItemVisible(const engine::RectTransform* item) const {
    if (!item || !viewport) return false;
    glm::vec3 a[4], v[4];
    item->GetWorldCorners(a);
    viewport->GetWorldCorners(v);
    // Corners: lower left, upper left, upper right, lower right.
    return a[0].y < v[1].y && a[1].y > v[0].y && a[0].x < v[2].x && a[2].x > v[0].x;
}

bool ScrollViewStopDetector::IsItemCenterVisible(const ItemH* item) const {
    if (!item || !item->rectTransform || !viewport) return false;
    glm::vec3 a[4], v[4];
    item->rectTransform->GetWorldCorners(a);
    viewport->GetWorldCorners(v);
    // Two opposite corners average to the centre.
    const glm::vec3 c = (a[0] + a[2]) * 0.5f;
    return c.x > v[0].x && c.x < v[2].x && c.y > v[0].y && c.y < v[1].y;
}

float ScrollViewStopDetector::EndY(const engine::RectTransform& targetItem) const {
    if (!content_2 || !viewport_2) return 0;
    glm::vec3 t[4], v[4];
    targetItem.GetWorldCorners(t);
    viewport_2->GetWorldCorners(v);
    // World y grows upwards; the content's anchored y grows as it scrolls down.
    const float end = content_2->anchoredPosition.y + (v[1].y - t[1].y);
    // The floor of 0 keeps the clamp range valid when the content is shorter than the viewport;
    // such a list stays at 0.
    const float limit = std::max(0.f, content_2->rect().height - viewport_2->rect().height);
    return std::clamp(end, 0.f, limit);
}

engine::Task ScrollViewStopDetector::SmoothScrollTo(engine::RectTransform* targetItem) {
    if (!targetItem || !content_2) co_return;
    const glm::vec2 start = content_2->anchoredPosition;
    // The end is worked out once, and the target is not touched after the first frame, so it need
    // not outlive it.
    const glm::vec2 end{start.x, EndY(*targetItem)};
    double elapsed = 0;
    engine::Runtime& rt = runtime();
    while (true) {
        if (elapsed >= kSmoothSeconds) {
            // Sets the exact end, so rounding in the interpolation leaves no offset.
            content_2->anchoredPosition = end;
            co_return;
        }
        elapsed += rt.Loop().DeltaTime();
        const float t = static_cast<float>(std::clamp(elapsed / kSmoothSeconds, 0.0, 1.0));
        content_2->anchoredPosition = start + (end - start) * t;
        co_await engine::NextFrame();
    }
}

void ScrollViewStopDetector::ScrollTo(engine::RectTransform* targetItem) {
    if (!targetItem || !content_2) return;
    content_2->anchoredPosition.y = EndY(*targetItem);
}
