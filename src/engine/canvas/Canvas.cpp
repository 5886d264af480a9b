// Canvas scaling, layout, drawing order and hit tests.
#include "engine/canvas/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/Graphic.h"
#include "engine/canvas/LayoutGroup.h"
#include "engine/layout/LayoutFields.h"

namespace engine {
namespace {

// Fits a canvas to the screen and walks its object tree for layout, drawing and hit tests. Layout
// resolves rectangles from the root down, and the other two walks read what it left, so it has to
// run before them. Drawing and hit testing both narrow a Clip at each RectMask2D on the way down.
// Drawing emits a parent before its children, while hit testing goes through the same tree
// backwards, so what is drawn last is hit first.
struct Clip {
    bool on = false;
    glm::vec4 rect{0, 0, 0, 0};  // x, y, w, h in screen pixels
};

// Uses the axis-aligned bounds of the four corners, so a rotated mask clips to its bounding box.
// Without overlap the size becomes zero while the clip stays on: x from 0 to 100 against 150 to
// 200 gives x0 = 150, x1 = 100 and width 0.
Clip Intersect(const Clip& a, const RectTransform& rt) {
    glm::vec3 c[4];
    rt.GetWorldCorners(c);
    float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    if (a.on) {
        x0 = std::max(x0, a.rect.x);
        y0 = std::max(y0, a.rect.y);
        x1 = std::min(x1, a.rect.x + a.rect.z);
        y1 = std::min(y1, a.rect.y + a.rect.w);
    }
    return {true, {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
}

bool InClip(const Clip& c, const glm::vec2& p) {
    return !c.on ||
           (p.x >= c.rect.x && p.y >= c.rect.y && p.x <= c.rect.x + c.rect.z && p.y <= c.rect.y + c.rect.w);
}

void LayoutNode(GameObject& node, const Rect& parentRect) {
    auto* rt = node.GetComponent<RectTransform>();
    // Without a RectTransform the walk stops here, and nothing below this node is laid out.
    if (!rt) return;
    rt->ApplyLayout(parentRect);
    if (auto* fitter = node.GetComponent<ContentSizeFitter>()) {
        fitter->Fit(*rt);
        // Fit may have changed the size, so the rectangle is resolved again before the group and
        // the children use it.
        rt->ApplyLayout(parentRect);
    }
    if (auto* group = node.GetComponent<LayoutGroup>()) group->Arrange(*rt);
    for (GameObject* child : node.children()) {
        if (child->activeSelf() && !child->IsDestroyed()) LayoutNode(*child, rt->rect());
    }
}

// clip and alpha are passed by value, so a mask or group affects its own subtree and not its
// siblings; seq is shared by the whole walk.
void Collect(const GameObject& node, Clip clip, float alpha, std::vector<DrawItem>& out, uint32_t& seq) {
    if (!node.activeInHierarchy() || node.IsDestroyed()) return;
    if (const auto* g = node.GetComponent<CanvasGroup>()) alpha *= g->alpha;
    const auto* rt = node.GetComponent<RectTransform>();
    if (const auto* gr = node.GetComponent<Graphic>(); gr && gr->enabled() && rt) {
        DrawItem item;
        item.kind = gr->Kind();
        item.source = gr;
        item.world = node.transform().localToWorldMatrix();
        item.color = gr->color;
        item.color.a *= alpha;
        item.layer = node.layer();
        item.clipped = clip.on;
        item.clipRect = clip.rect;
        item.sequence = seq++;
        // A fully transparent item has already used up a sequence number, so numbers can have gaps
        // but still follow the drawing order.
        if (item.color.a > 0) out.push_back(item);
    }
    // Narrowed only after the node's own graphic was collected: a mask clips its children, not
    // itself.
    if (rt && node.GetComponent<RectMask2D>()) clip = Intersect(clip, *rt);
    for (const GameObject* child : node.children()) Collect(*child, clip, alpha, out, seq);
}

// Children first, the last drawn first: the first hit found is the topmost.
GameObject* Hit(GameObject& node, const glm::vec2& p, Clip clip) {
    if (!node.activeInHierarchy() || node.IsDestroyed()) return nullptr;
    // Takes the whole subtree out of hit testing, not just this node.
    if (const auto* g = node.GetComponent<CanvasGroup>(); g && !g->blocksRaycasts) return nullptr;
    const auto* rt = node.GetComponent<RectTransform>();
    Clip inner = clip;
    if (rt && node.GetComponent<RectMask2D>()) {
        inner = Intersect(clip, *rt);
        if (!InClip(inner, p)) return nullptr;
    }
    const auto& kids = node.children();
    for (size_t i = kids.size(); i-- > 0;) {
        if (GameObject* h = Hit(*kids[i], p, inner)) return h;
    }
    const auto* gr = node.GetComponent<Graphic>();
    if (gr && gr->enabled() && gr->raycastTarget && rt && InClip(clip, p) && rt->ContainsScreenPoint(p))
        return &node;
    return nullptr;
}

}  // namespace

Canvas::~Canvas() {
    if (IsAttached()) SceneRegistry::Remove(runtime().Scene().Canvases(), this);
}

void Canvas::OnAttached() { SceneRegistry::Add(runtime().Scene().Canvases(), this); }

void Canvas::ReadLayout(LayoutFields& fields) {
    fields.Get("sortingOrder", sortingOrder);
    fields.Get("referenceResolution", referenceResolution);
    fields.Get("matchWidthOrHeight", matchWidthOrHeight);
    fields.Get("scaleWithScreenSize", scaleWithScreenSize);
}

// A screen of 2000x500 with a 1000x1000 reference gives w = 2 and h = 0.5; at a match of 0.5 their
// logarithms 1 and -1 cancel out, and the factor is 1.
float Canvas::scaleFactor() const {
    if (!scaleWithScreenSize) return 1;
    const auto& rt = runtime();
    // The lower bounds of 1 keep the division and the logarithm finite for an empty screen or
    // reference.
    const float w = static_cast<float>(std::max(1, rt.ScreenWidth())) / std::max(1.0f, referenceResolution.x);
    const float h =
        static_cast<float>(std::max(1, rt.ScreenHeight())) / std::max(1.0f, referenceResolution.y);
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Between the two in log space, so that halfway means the geometric mean.
    return std::exp2(std::log2(w) * (1 - m) + std::log2(h) * m);
}

glm::vec2 Canvas::size() const {
    const auto& rt = runtime();
    return glm::vec2(static_cast<float>(rt.ScreenWidth()), static_cast<float>(rt.ScreenHeight())) /
           scaleFactor();
}

// Only scales: the origin stays at the screen's origin, while the root's rectangle is centred on
// zero.
glm::vec2 Canvas::ScreenToCanvas(const glm::vec2& screen) const { return screen / scaleFactor(); }

void Canvas::Layout() {
    const float k = scaleFactor();
    const glm::vec2 s = size();
    const auto& rt = runtime();
    Transform& t = transform();
    const glm::vec3 centre{static_cast<float>(rt.ScreenWidth()) * 0.5f,
                           static_cast<float>(rt.ScreenHeight()) * 0.5f, 0};
    if (t.localPosition() != centre) t.SetLocalPosition(centre);
    if (t.localScale() != glm::vec3(k, k, 1)) t.SetLocalScale({k, k, 1});
    auto* root = gameObject().GetComponent<RectTransform>();
    if (!root) return;
    root->anchorMin = root->anchorMax = root->pivot = {0.5f, 0.5f};
    root->anchoredPosition = {0, 0};
    root->sizeDelta = s;
    // With the pivot in the middle, the root's rectangle runs from minus half to plus half the
    // size, and the parent rectangle passed here matches that.
    LayoutNode(gameObject(), {-s.x * 0.5f, -s.y * 0.5f, s.x, s.y});
    // The root itself sits at the screen's centre whatever the layout wrote.
    if (t.localPosition() != centre) t.SetLocalPosition(centre);
}

void Canvas::CollectDraws(std::vector<DrawItem>& out, uint32_t& sequence) const {
    // Starts unclipped at full alpha; the caller's sequence runs on, so several canvases can share
    // one numbering.
    Collect(gameObject(), {}, 1, out, sequence);
}

GameObject* Canvas::Raycast(const glm::vec2& screen) const {
    return Hit(const_cast<GameObject&>(gameObject()), screen, {});
}

}  // namespace engine
