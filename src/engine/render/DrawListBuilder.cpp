// Building the draw list.
#include "engine/render/DrawListBuilder.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"

namespace engine {

// Fills the list in one walk: renderers prepare, each camera gathers and sorts its items, then
// each canvas adds its own. All passes share one item vector, so a pass notes where its range
// begins before gathering and takes its count from the growth afterwards. The item sequence runs
// on from camera to camera instead of starting again.
void DrawListBuilder::Build(Runtime& rt, DrawList& out) {
    out.Clear();
    auto& scene = rt.Scene();
    // Done once, ahead of the camera loop, because several cameras may draw the same renderer.
    for (Renderer* r : scene.Renderers()) {
        if (r->isActiveAndEnabled()) r->PrepareDraw();
    }
    scene.CamerasInDrawingOrder(out.cameraOrder);
    uint32_t seq = 0;
    for (const Camera* camera : out.cameraOrder) {
        const Camera& cam = *camera;
        RenderPass pass;
        pass.type = RenderPass::Type::Camera;
        pass.camera = &cam;
        pass.view = cam.worldToCameraMatrix();
        pass.projection = cam.projectionMatrix();
        pass.first = out.items.size();
        const glm::vec3 camPos = cam.transform().position(), camFwd = cam.transform().forward();
        for (Renderer* r : scene.Renderers()) {
            if (!r->isActiveAndEnabled() || !r->HasContent()) continue;
            const int layer = r->gameObject().layer();
            // Layer 3 tests bit 8 of the mask. The `& 31` keeps the shift in range, since shifting
            // a 32-bit value by 32 or more is undefined.
            if ((cam.cullingMask & (1u << (layer & 31))) == 0) continue;
            DrawItem item;
            item.kind = r->Kind();
            item.blend = r->blend;
            item.source = r;
            item.sortingLayer = r->sortingLayer;
            item.sortingOrder = r->sortingOrder;
            item.layer = layer;
            // Runs after the shared fields are filled, so a renderer may replace them; depth and
            // sequence are set later and stay the builder's.
            r->Describe(item);
            item.depth = glm::dot(r->transform().TransformPoint(r->LocalCenter()) - camPos, camFwd);
            // A NaN would break the sort's ordering.
            if (!std::isfinite(item.depth)) item.depth = 0;
            item.sequence = seq++;
            out.items.push_back(item);
        }
        pass.count = out.items.size() - pass.first;
        // Starts at pass.first so that the ranges of earlier passes stay untouched. std::sort is
        // not stable, so the sequence settles ties and equal items don't swap between frames.
        std::sort(out.items.begin() + static_cast<std::ptrdiff_t>(pass.first), out.items.end(),
                  [](const DrawItem& a, const DrawItem& b) {
                      if (a.sortingLayer != b.sortingLayer) return a.sortingLayer < b.sortingLayer;
                      if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
                      if (a.depth != b.depth) return a.depth > b.depth;  // far first
                      return a.sequence < b.sequence;
                  });
        out.passes.push_back(pass);
    }
    scene.CanvasesInDrawingOrder(out.canvasOrder);
    for (const Canvas* canvas : out.canvasOrder) {
        // Layout changes the canvas, while the list holds const pointers, hence the cast. It runs
        // before the draws are collected.
        const_cast<Canvas*>(canvas)->Layout();
        RenderPass pass;
        pass.type = RenderPass::Type::Canvas;
        pass.canvas = canvas;
        pass.first = out.items.size();
        canvas->CollectDraws(out.items, seq);
        pass.count = out.items.size() - pass.first;
        out.passes.push_back(pass);
    }
}

}  // namespace engine
