// The canvas lane scenes' frame on the CPU side, under the null renderer, beside the default lane
// scene's in the same run: the generated chart of about 12,000 drum chips (240 BPM, 64 chips a bar
// on eight lanes) played through in auto play, so every chip is hit, on the default lane scene
// (straight track), the flat lane scene and the two-drum scene (whose hit chips fly into its
// counters). For the middle of the song (90 to 100 s) it prints the time of a whole frame (the
// run's scheduling, the scene's placement, pools and flights, the canvas layout and the draw-list
// build) and the heap allocations of each frame, counted by a replaced global operator new.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "charts/CChip.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/RectTransform.h"
#include "game/ChartBuilder.h"
#include "game/GameRules.h"
#include "game/GameRulesTestSupport.h"
#include "game/GameRun.h"
#include "game/GameRunConfig.h"
#include "game/RunDriver.h"
#include "game/RunServices.h"
#include "scenes/LaneScenes.h"
#include "support/TestApp.h"

namespace {

constexpr int kBars = 188;  // one bar a second
constexpr double kDt = 1.0 / 60;
constexpr double kFrom_ms = 90000, kTo_ms = 100000;

runtest::ChartBuilder DenseChart() {
    runtest::ChartBuilder chart;
    chart.Bpm(240).Bgm(0);
    const char* const x16 = "01010101010101010101010101010101";
    const char* const x8 = "0101010101010101";
    const char* const x4 = "01010101";
    for (int bar = 1; bar <= kBars; ++bar) {
        chart.Chips(bar, "11", x16)
            .Chips(bar, "12", x8)
            .Chips(bar, "13", x8)
            .Chips(bar, "14", x8)
            .Chips(bar, "15", x8)
            .Chips(bar, "17", x8)
            .Chips(bar, "16", x4)
            .Chips(bar, "1A", x4);
    }
    return chart;
}

void Report(const char* what, bench::Samples s) {
    if (s.micros.empty()) {
        std::printf("%-26s no frames\n", what);
        return;
    }
    std::sort(s.micros.begin(), s.micros.end());
    std::sort(s.allocations.begin(), s.allocations.end());
    const auto at = [](const auto& v, double q) {
        const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
        return v[std::min(i, v.size() - 1)];
    };
    std::printf(
        "%-26s n=%-4zu median %8.1f us   p99 %8.1f us   allocations per frame: median %llu, max %llu\n", what,
        s.micros.size(), at(s.micros, 0.5), at(s.micros, 0.99),
        static_cast<unsigned long long>(at(s.allocations, 0.5)),
        static_cast<unsigned long long>(s.allocations.back()));
}

// Scene 3 starts through the start sequence; the others are built as the sequence builds a run,
// since it never asks for them.
bool PlayThrough(const char* name, int number) {
    testsupport::TestAppOptions appOptions;
    appOptions.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    appOptions.screenWidth = 1280;
    appOptions.screenHeight = 720;
    testsupport::TestApp app(appOptions);
    auto& rt = app.Runtime();
    engine::GameObject& canvas = rt.CreateObject("MainCanvas");
    canvas.SetTag("MainCanvas");
    canvas.AddComponent<engine::RectTransform>();
    canvas.AddComponent<engine::Canvas>();
    LocalConfig::RestoreDefaults();
    LocalConfig::laneNumber = 8;
    LocalConfig::bAutoPlay = true;
    LocalConfig::bMute = true;
    GameRules::SetGameRules(gametest::SampleGameConfig());
    LaneScenes scenes;
    RunServices::Install(static_cast<IRunScenes*>(&scenes));
    runtest::RunDriver driver(app);

    const Folder song = DenseChart().Write(app.StorageRoot() / "songs" / "dense");
    bool started = false;
    if (number == 3) {
        started = GameRun::EnterGameScene(GameRunConfig(song));
    } else {
        const GameRunConfig options(song);
        auto run = std::make_shared<GameRun>(options);
        GameRun::m_Run = run;
        run->Init();
        GameRun::m_GameScene = GameRun::CreateGameScene(number, *run, options);
        run->RegeisterEvents(run->instrumentType);
        run->GameStart();
        started = GameRun::m_GameScene != nullptr;
    }
    started =
        started &&
        driver.StepUntil(
            [] { return GameRun::m_Run && GameRun::m_Run->GetGameState() == GameState::Playing; }, 10.0, kDt);
    bench::Samples middle;
    middle.micros.reserve(1000);
    middle.allocations.reserve(1000);
    if (started) {
        GameRun& run = *GameRun::m_Run;
        for (int frames = 0; run.GetGameState() == GameState::Playing && frames < (kBars + 30) * 60;
             ++frames) {
            const double t = run.LastedTime_ms.load();
            if (t >= kFrom_ms && t < kTo_ms) {
                bench::Measure(middle, [&] { driver.Step(kDt); });
            } else {
                driver.Step(kDt);
            }
        }
    } else {
        std::printf("%s: the run did not start\n", name);
    }
    if (GameRun::m_Run) GameRun::m_Run->Destroy();
    GameRun::m_Run.reset();
    GameRun::m_GameScene = nullptr;
    Loom::WaitForJobs(5);
    RunServices::ResetAll();
    GameRules::Reset();
    LocalConfig::RestoreDefaults();
    if (started) Report(name, middle);
    return started;
}

}  // namespace

int main() {
    engine::ScopedLogSink quiet(std::make_shared<engine::CapturingLogSink>());
    std::printf(
        "Lane scenes mid-song (90-100 s of the 12,000-chip chart, auto play): one frame of 1/60 s on\n"
        "the CPU side (null renderer)\n");
    const bool standard = PlayThrough("default lane scene (3)", 3);
    const bool flat = PlayThrough("flat lane scene (2)", 2);
    const bool twoDrums = PlayThrough("two-drum scene (4)", 4);
    return standard && flat && twoDrums ? 0 : 1;
}
