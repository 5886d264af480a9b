// One frame of the GL renderer in a real window (Xvfb or SDL's offscreen driver): 1,000 sprites of
// one texture, 20 line renderers and 300 canvas widgets with text. Prints the draw calls, the
// vertices and the CPU time the renderer spends submitting (Mesa draws in software here, so the
// whole frame's time is mostly its rasterising, not ours).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "support/RenderRig.h"

namespace {

using engine::GameObject;

// Shared by both benchmarks. A count of zero leaves out that kind of object, but the camera and
// the canvas root are made all the same.
void BuildScene(testsupport::RenderRig& rig, int sprites, int lines, int widgets) {
    auto& rt = rig.Runtime();
    auto& cam = rt.CreateObject("Camera").AddComponent<engine::Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 3.6f;
    rig.SolidTexture("chip", 32, 16, {230, 120, 40});
    auto sprite = std::make_shared<engine::Sprite>();
    auto tex = std::make_shared<engine::Texture>();
    // The texture object gets no pixels here, only the name that SolidTexture was given above, so
    // the two strings must stay equal.
    tex->name = "chip";
    sprite->texture = tex;
    sprite->rect = {0, 0, 32, 16};
    for (int i = 0; i < sprites; ++i) {
        auto& o = rt.CreateObject("Chip");
        // Fills rows of 50 from the bottom left. With 1,000 sprites the last one, i = 999, is in
        // column 49 of row 19, at x = 6.05 and y = 3.06.
        o.transform().SetLocalPosition({-6.2f + (i % 50) * 0.25f, -3.4f + (i / 50) * 0.34f, 10});
        // Every renderer points at the same Sprite, which keeps the whole grid on one texture.
        o.AddComponent<engine::SpriteRenderer>().sprite = sprite;
    }
    for (int l = 0; l < lines; ++l) {
        auto& line = rt.CreateObject("Line").AddComponent<engine::LineRenderer>();
        line.useWorldSpace = true;
        // The count is set before the loop because the points are then written by index, 0 to 39.
        line.SetPositionCount(40);
        for (int p = 0; p < 40; ++p) {
            // Each line runs from x = -6 to 5.7. The wave swings at most 0.1 either way and the
            // lines are 0.3 apart, so neighbours never cross.
            line.SetPosition(static_cast<size_t>(p),
                             {-6 + p * 0.3f, -3 + l * 0.3f + 0.1f * std::sin(p * 0.5f), 9});
        }
        line.startWidth = line.endWidth = 0.03f;
    }
    GameObject& root = rt.CreateObject("Canvas");
    root.AddComponent<engine::RectTransform>();
    root.AddComponent<engine::Canvas>();
    for (int w = 0; w < widgets; ++w) {
        GameObject& button = rt.CreateObject("Button", &root);
        auto& r = button.AddComponent<engine::RectTransform>();
        // With anchors and pivot all at zero, anchoredPosition places the button's own corner
        // relative to the same corner of the canvas.
        r.anchorMin = r.anchorMax = r.pivot = {0, 0};
        // Fifteen buttons to a row. Steps of 125 by 52 around a size of 120 by 46 leave gaps of 5
        // and 6; widget 299 lands at 1770, 1008.
        r.anchoredPosition = {20.0f + (w % 15) * 125, 20.0f + (w / 15) * 52};
        r.sizeDelta = {120, 46};
        button.AddComponent<engine::Image>().color = {0.2f, 0.3f, 0.5f, 0.8f};
        GameObject& label = rt.CreateObject("Text", &button);
        auto& lr = label.AddComponent<engine::RectTransform>();
        lr.StretchToParent();
        auto& t = label.AddComponent<engine::Text>();
        // The number makes each label a different string, and the words alternate between Chinese
        // and Latin glyphs.
        t.SetText((w % 2 ? "完美 " : "Perfect ") + std::to_string(w));
        t.Settings().fontSize = 22;
        t.Settings().alignment = engine::TextAnchor::MiddleCenter;
    }
}

void BM_RenderFrame(benchmark::State& state) {
    testsupport::RenderRig rig(1280, 720);
    if (!rig.ok()) {
        // SkipWithError only marks the run as failed, so the return is needed to keep the scene
        // from being built without a window.
        state.SkipWithError(("no window: " + rig.error()).c_str());
        return;
    }
    BuildScene(rig, 1000, 20, 300);
    for (int i = 0; i < 3; ++i) rig.App().Step(0.01);  // glyphs into the atlas, layouts built
    double submit = 0, frame = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.App().Step(0.01);
        // Wall time of the whole Step, summed in milliseconds; submitMs below is the renderer's
        // own figure for that same frame.
        frame += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        submit += rig.Renderer().LastFrame().submitMs;
        ++frames;
    }
    // The three counts describe the final frame alone, while the two times are averages over the
    // loop.
    const auto& last = rig.Renderer().LastFrame();
    state.counters["draw_calls"] = static_cast<double>(last.drawCalls);
    state.counters["vertices"] = static_cast<double>(last.vertices);
    state.counters["items"] = static_cast<double>(last.items);
    state.counters["submit_ms"] = frames ? submit / static_cast<double>(frames) : 0;
    state.counters["frame_ms"] = frames ? frame / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

// The sprites alone: one texture, so the draw calls stay a handful however many there are.
void BM_RenderSprites(benchmark::State& state) {
    testsupport::RenderRig rig(1280, 720);
    if (!rig.ok()) {
        state.SkipWithError(("no window: " + rig.error()).c_str());
        return;
    }
    // No lines or widgets, so beyond the sprites only the camera and a childless canvas remain.
    BuildScene(rig, static_cast<int>(state.range(0)), 0, 0);
    rig.App().Step(0.01);
    double submit = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        rig.App().Step(0.01);
        submit += rig.Renderer().LastFrame().submitMs;
        ++frames;
    }
    state.counters["draw_calls"] = static_cast<double>(rig.Renderer().LastFrame().drawCalls);
    state.counters["submit_ms"] = frames ? submit / static_cast<double>(frames) : 0;
}
// Each Arg is a separate run with its own window and scene, and reaches the function as
// state.range(0).
BENCHMARK(BM_RenderSprites)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
