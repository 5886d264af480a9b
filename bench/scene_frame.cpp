// One frame of a busy scene under the null renderer: 2,000 sprites that move every frame (200 of
// them also pulse with a looping tween, and one more pops with a new tween every frame) and a
// canvas of 300 widgets (a scrolling list of rows, each an image with a button, a label and a
// value text; 20 values change every frame). Prints
// the time of a whole frame and of the draw-list build alone, and the heap allocations of each,
// counted by a replaced global operator new.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "engine/Runtime.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/ContentSizeFitter.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectMask2D.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/VerticalLayoutGroup.h"
#include "engine/render/DrawListBuilder.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/tween/Tween.h"

namespace {

using engine::GameObject;
using engine::RectTransform;

constexpr int kLanes = 20;
constexpr int kSpritesPerLane = 100;
constexpr int kRows = 100;
constexpr int kChangingValues = 20;
constexpr int kWarmUpFrames = 120;
constexpr int kFrames = 1000;
constexpr double kDt = 1.0 / 60;
float g_Fastest = 0;

// A chip falling down its lane and wrapping round at the judge line.
class Fall : public engine::Component {
public:
    float speed = 1;
    void Update() override {
        glm::vec3 p = transform().localPosition();
        p.z -= speed * static_cast<float>(runtime().Loop().DeltaTime());
        if (p.z < 0) p.z += 20;
        transform().SetLocalPosition(p);
    }
};

// A value text that counts up every frame, as a score does.
class Counter : public engine::Component {
public:
    engine::Text* text = nullptr;
    int value = 0;
    void Update() override {
        value += 7;
        char line[32];
        std::snprintf(line, sizeof line, "Score: %d points", value);
        text->SetText(line);
    }
};

// A judgement word that pops on every hit: a drum roll starts a new scale tween each frame, which
// replaces the one still running.
class Pop : public engine::Component {
public:
    void Update() override {
        transform().SetLocalScale({1.5f, 1.5f, 1.5f});
        engine::Tween::Scale(transform(), {1, 1, 1}, 0.2f).SetEase(engine::Ease::OutBack);
    }
};

GameObject& Rect(engine::Runtime& rt, const char* name, GameObject* parent, glm::vec2 anchorMin,
                 glm::vec2 anchorMax, glm::vec2 size) {
    GameObject& o = rt.CreateObject(name, parent);
    auto& r = o.AddComponent<RectTransform>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.sizeDelta = size;
    return o;
}

void BuildScene(engine::Runtime& rt) {
    GameObject& cam = rt.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<engine::Camera>();
    cam.transform().SetLocalPosition({0, 6, -6});
    cam.transform().SetLocalEulerAngles({35, 0, 0});

    auto sprite = std::make_shared<engine::Sprite>();
    sprite->rect = {0, 0, 128, 32};
    GameObject& judge = rt.CreateObject("Judge");
    judge.AddComponent<engine::SpriteRenderer>().sprite = sprite;
    judge.AddComponent<Pop>();
    for (int l = 0; l < kLanes; ++l) {
        GameObject& lane = rt.CreateObject("Lane", nullptr);
        lane.transform().SetLocalPosition({static_cast<float>(l) - kLanes / 2.0f, 0, 0});
        for (int i = 0; i < kSpritesPerLane; ++i) {
            GameObject& chip = rt.CreateObject("Chip", &lane);
            chip.transform().SetLocalPosition({0, 0, static_cast<float>(i) * 0.2f});
            chip.transform().SetLocalEulerAngles({90, 0, 0});
            auto& r = chip.AddComponent<engine::SpriteRenderer>();
            r.sprite = sprite;
            r.sortingOrder = i % 3;
            chip.AddComponent<Fall>().speed = 2 + static_cast<float>(l % 4);
            if (i % 10 == 0) {
                engine::Tween::Scale(chip.transform(), {1.2f, 1.2f, 1.2f}, 0.3f)
                    .SetLoops(-1, engine::LoopType::Yoyo)
                    .SetEase(engine::Ease::InOutSine);
            }
        }
    }

    GameObject& root = rt.CreateObject("MainCanvas");
    root.SetTag("MainCanvas");
    root.AddComponent<RectTransform>();
    root.AddComponent<engine::Canvas>();
    GameObject& view = Rect(rt, "Scroll View", &root, {0, 0}, {0.5f, 1}, {0, 0});
    view.AddComponent<engine::Image>().color = {0, 0, 0, 0.5f};
    view.AddComponent<engine::RectMask2D>();
    auto& scroll = view.AddComponent<engine::ScrollRect>();
    GameObject& content = Rect(rt, "Content", &view, {0, 1}, {1, 1}, {0, 0});
    content.GetComponent<RectTransform>()->pivot = {0, 1};
    auto& list = content.AddComponent<engine::VerticalLayoutGroup>();
    list.spacing = 4;
    list.childControlWidth = true;
    list.childForceExpandWidth = true;
    content.AddComponent<engine::ContentSizeFitter>().verticalFit = engine::ContentSizeFitter::Fit::Preferred;
    scroll.content = content.GetComponent<RectTransform>();
    for (int i = 0; i < kRows; ++i) {
        GameObject& row = Rect(rt, "Row", &content, {0, 1}, {0, 1}, {900, 80});
        row.AddComponent<engine::Image>();
        row.AddComponent<engine::Button>();
        GameObject& label = Rect(rt, "Label", &row, {0, 0}, {0.7f, 1}, {0, 0});
        auto& t = label.AddComponent<engine::Text>();
        t.Settings().fontSize = 30;
        t.Settings().alignment = engine::TextAnchor::MiddleLeft;
        t.SetText("Song number " + std::to_string(i) + " by a band with a long name");
        GameObject& value = Rect(rt, "Value", &row, {0.7f, 0}, {1, 1}, {0, 0});
        auto& v = value.AddComponent<engine::Text>();
        v.Settings().alignment = engine::TextAnchor::MiddleRight;
        v.SetText("0");
        if (i < kChangingValues) value.AddComponent<Counter>().text = &v;
    }
    // A listener that watches the list's speed, as a stop detector does.
    scroll.onValueChanged.AddListener(
        [&scroll](glm::vec2) { g_Fastest = std::max(g_Fastest, scroll.velocity().y); });
}

void KeepScrolling(engine::Runtime& rt) {
    auto* view = rt.Find("Scroll View");
    auto* scroll = view ? view->GetComponent<engine::ScrollRect>() : nullptr;
    if (!scroll) return;
    // Up and down the list, so that it never rests against an end.
    const float y = scroll->verticalNormalizedPosition();
    if (y <= 0.05f) scroll->SetVelocity({0, -400});
    if (y >= 0.95f) scroll->SetVelocity({0, 400});
    if (scroll->velocity().y == 0) scroll->SetVelocity({0, 400});
}

using bench::Samples;

void Report(const char* what, Samples s) {
    std::sort(s.micros.begin(), s.micros.end());
    std::sort(s.allocations.begin(), s.allocations.end());
    const auto at = [](const auto& v, double q) {
        const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
        return v[std::min(i, v.size() - 1)];
    };
    std::printf(
        "%-24s n=%-5zu median %8.1f us   p99 %8.1f us   allocations per frame: median %llu, max %llu\n", what,
        s.micros.size(), at(s.micros, 0.5), at(s.micros, 0.99),
        static_cast<unsigned long long>(at(s.allocations, 0.5)),
        static_cast<unsigned long long>(s.allocations.back()));
}

using bench::Measure;

}  // namespace

int main() {
    engine::ScopedLogSink quiet(std::make_shared<engine::CapturingLogSink>());
    engine::RuntimeOptions options;
    auto clock = std::make_unique<engine::FakeClock>();
    engine::FakeClock& fake = *clock;
    options.clock = std::move(clock);
    engine::Runtime rt(std::move(options));
    BuildScene(rt);

    Samples frame, build;
    frame.micros.reserve(kFrames);
    frame.allocations.reserve(kFrames);
    build.micros.reserve(kFrames);
    build.allocations.reserve(kFrames);
    engine::DrawList scratch;
    for (int i = 0; i < kWarmUpFrames; ++i) rt.Step(kDt);
    engine::DrawListBuilder::Build(rt, scratch);
    for (int i = 0; i < kFrames; ++i) {
        KeepScrolling(rt);
        Measure(frame, [&] {
            fake.Advance(kDt);
            rt.Loop().RunFrame();
        });
        Measure(build, [&] { engine::DrawListBuilder::Build(rt, scratch); });
    }
    const auto& last = rt.HeadlessRenderer().Last();
    std::printf("Scene frame: %d sprites, %d canvas widgets; %zu draw items in %zu passes\n",
                kLanes * kSpritesPerLane + 1, kRows * 3, last.items.size(), last.passes.size());
    Report("whole frame", frame);
    Report("draw-list build", build);
    return 0;
}
