// The default lane scene's frame on the CPU side, under the null renderer: a generated chart of
// about 12,000 drum chips (240 BPM, 64 chips a bar on eight lanes, auto play, so every chip is hit
// and its effects and judgement texts run) played through on the straight and on the spline track.
// For the start, the middle and the end of the song it prints the time of a whole frame (the run's
// scheduling, the scene's placement and pools, the draw-list build) and of the draw-list build
// alone, and the heap allocations of each frame, counted by a replaced global operator new; the
// start includes the frames in which the pools fill. The spline lane scene of game style 1 plays the
// same song beside them. The same run on the null scene shows what of it
// is the run's own. Last, the null scene and the default lane scene once more without auto play: a
// drummer hits every drum chip through the input bus ("PadEvent") in the frame its time comes, and
// the heap allocations of each hit (judgement, score, gauge, the scene's queued work) are counted
// apart from the frames'.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/render/DrawListBuilder.h"
#include "game/ChartBuilder.h"
#include "game/GameRules.h"
#include "game/GameRulesTestSupport.h"
#include "game/GameRun.h"
#include "game/GameRunConfig.h"
#include "game/RunDriver.h"
#include "game/RunServices.h"
#include "scenes/GameScene1.h"
#include "scenes/GameScene3.h"
#include "scenes/LaneScenes.h"
#include "support/TestApp.h"

namespace {

constexpr int kBars = 188;  // one bar a second
constexpr double kDt = 1.0 / 60;

using bench::Samples;

struct Segment {
    const char* name;
    double from_ms, to_ms;
    Samples frame, build;
};

using bench::Measure;

// The drum chips of the song in time order, as a drummer plays them.
struct DueHit {
    double time_ms;
    EPad pad;
};

std::vector<DueHit> DueHits(const SongFile& song) {
    std::vector<DueHit> hits;
    for (const auto& chip : song.listChip) {
        if (!chip->IsDrumsVisableChip()) continue;
        const EPad pad = EnumConverter::EPadFromChannel(chip->Channel);
        if (pad != EPad::Unknown) hits.push_back({static_cast<double>(chip->noteOnTime_ms), pad});
    }
    std::sort(hits.begin(), hits.end(),
              [](const DueHit& a, const DueHit& b) { return a.time_ms < b.time_ms; });
    return hits;
}

void Report(const std::string& what, Samples s, const char* per = "frame") {
    if (s.micros.empty()) {
        std::printf("%-34s no frames\n", what.c_str());
        return;
    }
    std::sort(s.micros.begin(), s.micros.end());
    std::sort(s.allocations.begin(), s.allocations.end());
    const auto at = [](const auto& v, double q) {
        const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
        return v[std::min(i, v.size() - 1)];
    };
    std::printf("%-34s n=%-5zu median %8.1f us   p99 %8.1f us   allocations per %s: median %llu, max %llu\n",
                what.c_str(), s.micros.size(), at(s.micros, 0.5), at(s.micros, 0.99), per,
                static_cast<unsigned long long>(at(s.allocations, 0.5)),
                static_cast<unsigned long long>(s.allocations.back()));
}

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

// The run and the settings go before the app they live in.
void EndRun() {
    if (GameRun::m_Run) GameRun::m_Run->Destroy();
    GameRun::m_Run.reset();
    GameRun::m_GameScene = nullptr;
    Loom::WaitForJobs(5);
    RunServices::ResetAll();
    GameRules::Reset();
    LocalConfig::RestoreDefaults();
}

// False when the run did not start (on the lane scene of the game style, unless `laneScene` is
// false). With `hits`, auto play is off and every drum chip is hit through the input bus instead.
bool PlayThrough(const char* track, int difficulty, bool laneScene = true, bool hits = false, int style = 0) {
    testsupport::TestAppOptions appOptions;
    appOptions.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    appOptions.screenWidth = 1280;
    appOptions.screenHeight = 720;
    testsupport::TestApp app(appOptions);
    LocalConfig::RestoreDefaults();
    LocalConfig::laneNumber = 8;
    LocalConfig::b3D = true;
    LocalConfig::gameDifficulty = difficulty;
    LocalConfig::bAutoPlay = !hits;
    LocalConfig::bMute = true;
    LocalConfig::gameStyle = style;
    GameRules::SetGameRules(gametest::SampleGameConfig());
    LaneScenes scenes;
    if (laneScene) RunServices::Install(static_cast<IRunScenes*>(&scenes));
    runtest::RunDriver driver(app);

    const Folder song = DenseChart().Write(app.StorageRoot() / "songs" / "dense");
    if (!GameRun::EnterGameScene(GameRunConfig(song)) ||
        !driver.StepUntil(
            [] { return GameRun::m_Run && GameRun::m_Run->GetGameState() == GameState::Playing; }, 10.0,
            kDt)) {
        std::printf("%s: the run did not start\n", track);
        EndRun();
        return false;
    }
    GameRun& run = *GameRun::m_Run;
    auto* scene = dynamic_cast<GameScene3*>(GameRun::m_GameScene);
    auto* curve = dynamic_cast<GameScene1*>(GameRun::m_GameScene);
    if (laneScene && (style == 1 ? !curve : !scene)) {
        std::printf("%s: the run has not the lane scene of its style\n", track);
        EndRun();
        return false;
    }
    const auto drums = std::count_if(run.songFile.listChip.begin(), run.songFile.listChip.end(),
                                     [](const auto& c) { return c->IsDrumsVisableChip(); });
    const double end_ms = (kBars + 1) * 1000.0;
    Segment segments[] = {{"start (0-10 s)", 0, 10000, {}, {}},
                          {"middle (90-100 s)", 90000, 100000, {}, {}},
                          {"end (last 10 s)", end_ms - 10000, end_ms, {}, {}}};
    engine::DrawList scratch;
    size_t mostShown = 0;
    for (auto& s : segments) {
        s.frame.micros.reserve(1000);
        s.frame.allocations.reserve(1000);
        s.build.micros.reserve(1000);
        s.build.allocations.reserve(1000);
    }
    const std::vector<DueHit> due = hits ? DueHits(run.songFile) : std::vector<DueHit>{};
    size_t nextHit = 0;
    Samples hitSamples, middleHits;  // every hit of the song; those of the middle segment
    hitSamples.micros.reserve(due.size());
    hitSamples.allocations.reserve(due.size());
    middleHits.micros.reserve(due.size());
    middleHits.allocations.reserve(due.size());
    // The chips whose time has come, each hit once, on the bus as a device raises them.
    const auto playDue = [&] {
        const double now = run.LastedTime_ms.load();
        for (; nextHit < due.size() && due[nextHit].time_ms <= now; ++nextHit) {
            STInputEvent hit;
            hit.DeviceType = EInputDevice::MidiIn;
            hit.DeviceID = 1;
            hit.Pad = due[nextHit].pad;
            hit.Velocity = 100;
            Measure(hitSamples,
                    [&] { EventCenter::Broadcast(EventKey::PadEvent, EInputDevice::MidiIn, 1, hit); });
            if (now >= segments[1].from_ms && now < segments[1].to_ms) {
                middleHits.micros.push_back(hitSamples.micros.back());
                middleHits.allocations.push_back(hitSamples.allocations.back());
            }
        }
    };
    // A guard past the song's end, should the run never stop.
    for (int frames = 0; run.GetGameState() == GameState::Playing && frames < (kBars + 30) * 60; ++frames) {
        const double t = run.LastedTime_ms.load();
        Segment* segment = nullptr;
        for (auto& s : segments) {
            if (t >= s.from_ms && t < s.to_ms) segment = &s;
        }
        if (!segment) {
            playDue();
            driver.Step(kDt);
            continue;
        }
        playDue();
        Measure(segment->frame, [&] { driver.Step(kDt); });
        Measure(segment->build, [&] { engine::DrawListBuilder::Build(app.Runtime(), scratch); });
        if (scene) mostShown = std::max(mostShown, scene->m_ObjPool.ShownCount());
        if (curve) mostShown = std::max(mostShown, curve->m_ObjPool.ShownCount());
    }
    std::printf("%s: %ld drum chips, %zu chips in all", track, static_cast<long>(drums),
                run.songFile.listChip.size());
    if (scene || curve) {
        std::printf("; at most %zu shown at once, %zu chip objects", mostShown,
                    (scene ? scene->lineListRoot : curve->lineListRoot)->childCount());
    }
    std::printf("\n");
    for (auto& s : segments) {
        Report(std::string("  frame, ") + s.name, s.frame);
        Report(std::string("  draw-list build, ") + s.name, s.build);
    }
    if (hits) {
        const auto player = run.CurrentPlayerData();
        std::printf("  %zu hits raised: %d Perfect, %d Good, %d Miss\n", nextHit,
                    player ? player->perfectNum : 0, player ? player->goodNum : 0,
                    player ? player->missNum : 0);
        // The first hit of a program also sizes the main-thread queues.
        Report("  one hit, whole song", hitSamples, "hit");
        Report(std::string("  one hit, ") + segments[1].name, middleHits, "hit");
    }
    EndRun();
    return true;
}

}  // namespace

int main() {
    engine::ScopedLogSink quiet(std::make_shared<engine::CapturingLogSink>());
    std::printf("Default lane scene: one frame of 1/60 s on the CPU side (null renderer)\n");
    const bool straight = PlayThrough("straight track", 0);
    const bool spline = PlayThrough("spline track", 1);
    const bool curve = PlayThrough("spline lane scene (game style 1)", 0, true, false, 1);
    const bool alone = PlayThrough("the run alone, null scene", 0, false);
    const bool aloneHits = PlayThrough("the run alone with pad hits, null scene", 0, false, true);
    const bool sceneHits = PlayThrough("straight track with pad hits", 0, true, true);
    return straight && spline && curve && alone && aloneHits && sceneHits ? 0 : 1;
}
