// Building the draw list.
#include "engine/render/DrawListBuilder.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"

namespace engine {

void DrawListBuilder::Build(Runtime& rt, DrawList& out) {
    out.Clear();
    auto& scene = rt.Scene();
    for (Renderer* r : scene.Renderers()) {
        if (r->isActiveAndEnabled()) r->PrepareDraw();
    }
    // Cameras by depth; ties keep their order of creation.
    auto& cams = scene.Cameras();
    const Camera* sorted[32];
    size_t n = 0;
    for (Camera* c : cams) {
        if (c->isActiveAndEnabled() && n < 32) sorted[n++] = c;
    }
    std::stable_sort(sorted, sorted + n,
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    uint32_t seq = 0;
    for (size_t ci = 0; ci < n; ++ci) {
        const Camera& cam = *sorted[ci];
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
            if ((cam.cullingMask & (1u << (layer & 31))) == 0) continue;
            DrawItem item;
            item.kind = r->Kind();
            item.blend = r->blend;
            item.source = r;
            item.sortingLayer = r->sortingLayer;
            item.sortingOrder = r->sortingOrder;
            item.layer = layer;
            r->Describe(item);
            item.depth = glm::dot(r->transform().TransformPoint(r->LocalCenter()) - camPos, camFwd);
            item.sequence = seq++;
            out.items.push_back(item);
        }
        pass.count = out.items.size() - pass.first;
        std::sort(out.items.begin() + static_cast<std::ptrdiff_t>(pass.first), out.items.end(),
                  [](const DrawItem& a, const DrawItem& b) {
                      if (a.sortingLayer != b.sortingLayer) return a.sortingLayer < b.sortingLayer;
                      if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
                      if (a.depth != b.depth) return a.depth > b.depth;  // far first
                      return a.sequence < b.sequence;
                  });
        out.passes.push_back(pass);
    }
    const Canvas* canvases[64];
    size_t m = 0;
    for (Canvas* c : scene.Canvases()) {
        if (c->isActiveAndEnabled() && m < 64) canvases[m++] = c;
    }
    std::stable_sort(canvases, canvases + m,
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (size_t k = 0; k < m; ++k) {
        const_cast<Canvas*>(canvases[k])->Layout();
        RenderPass pass;
        pass.type = RenderPass::Type::Canvas;
        pass.canvas = canvases[k];
        pass.first = out.items.size();
        canvases[k]->CollectDraws(out.items, seq);
        pass.count = out.items.size() - pass.first;
        out.passes.push_back(pass);
    }
}

}  // namespace engine
