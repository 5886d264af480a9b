// The drum logic's hot paths on a real run and chart with a scene that draws nothing: a pad hit from
// GameRun::OnPadEvent to the drum-sound call with about 200 chips in view (alone, and from a MIDI
// thread while the main thread plays frames), the scheduler's cost per frame at the start, middle
// and end of a dense chart of about 12,000 chips, and how long a frame holds the play-state lock.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "charts/CChip.h"
#include "core/AppTime.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "game/BaseGameScene.h"
#include "game/GameLogic.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/GameRunConfig.h"
#include "game/IRunSound.h"
#include "game/RunServices.h"
#include "library/Folder.h"
#include "support/TestApp.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The samples come by value, so sorting here leaves the caller's vector in the order it was
// recorded.
void Report(const char* what, std::vector<double> samples, const char* unit = "us") {
    // An empty set ends here because the index arithmetic and samples.back() below need at least
    // one sample.
    if (samples.empty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        // Nearest rank: ceil(q * n) counts from one, hence the minus one. With 150 samples p99
        // gives ceil(148.5) = 149, index 148, while p99.9 gives ceil(149.85) = 150, index 149,
        // which is the maximum. Below 1000 samples p99.9 and max are therefore the same figure.
        const size_t i = static_cast<size_t>(std::ceil(q * samples.size())) - 1;
        return samples[std::min(i, samples.size() - 1)];
    };
    std::printf("%-44s n=%-6zu median %8.2f %s   p99 %8.2f %s   p99.9 %8.2f %s   max %8.2f %s\n", what,
                samples.size(), at(0.5), unit, at(0.99), unit, at(0.999), unit, samples.back(), unit);
}

// The drum sound's arrival, stamped on the thread that asked for it.
thread_local Clock::time_point t_SoundAt;

// Every call but PlayDrumPad has an empty body, so no audio work enters the measured times.
class StampingSound : public IRunSound {
public:
    void LoadSound(const ISongSounds&, const std::string&) override {}
    void LoadDefaultSound(const std::string&) override {}
    void InitMusic() override {}
    void PlayBGM(Kessaro::EChannel, int, double, double, int) override {}
    void PlayBGM() override {}
    void PauseBGM() override {}
    void SetPitch(float) override {}
    void SetMidiInOffset(int) override {}
    void AddBgmOffset(int) override {}
    void SetBgmVolume(float) override {}
    void SetBgmMute(bool) override {}
    void SetEffcetVolume(float) override {}
    void StopAllMusic() override {}
    void HandleMusicByExit() override {}
    void SetMusicClock(const IMusicClock*) override {}
    // The stamp goes into the calling thread's own copy of t_SoundAt, which TimedHit reads on that
    // same thread. Hits on the MIDI thread and on the main thread thus cannot overwrite each
    // other's arrival time.
    void PlayDrumPad(int, Kessaro::EChannel, bool) override { t_SoundAt = Clock::now(); }
    void PlayClickSound(const Kessaro::CChip&) override {}
};

// What the application root does for the run each frame, timing the run's frame.
class FrameHook : public engine::Component {
public:
    void FixedUpdate() override {
        // The pointer is null until the Play constructor has finished its setup and again from the
        // start of its destructor.
        if (run) run->_FixedUpdate();
    }
    void Update() override {
        // This runs ahead of both the null check and the timed span, so it happens each frame with
        // or without a run and is not part of lastUpdate_us.
        AppTime::_Update();
        if (!run) return;
        const auto since = Clock::now();
        run->_Update();
        lastUpdate_us = Micros(Clock::now() - since);
    }
    // Not owned: Play holds the run by shared_ptr and clears this pointer before destroying it.
    GameRun* run = nullptr;
    double lastUpdate_us = 0;
};

// A chart of `bars` bars at `bpm` with the given "channel: pairs" lines in every bar.
std::string Chart(double bpm, int bars, const std::vector<std::pair<std::string, std::string>>& perBar) {
    // Bar 0 gets one extra line, channel 01 with object 01, which is the bgm.wav named by #WAV01.
    // The loop's lines have the same form: bar 7 with channel "11" becomes "#00711: " followed by
    // its pairs.
    std::string text = "#BPM: " + std::to_string(bpm) + "\n#WAV01: bgm.wav\n#00001: 01\n";
    for (int bar = 0; bar < bars; ++bar) {
        char head[16];
        std::snprintf(head, sizeof head, "#%03d", bar);
        for (const auto& [channel, pairs] : perBar) text += head + channel + ": " + pairs + "\n";
    }
    return text;
}

// A line's pairs divide the bar evenly, so n is the number of chips per bar: Repeat("01", 4) gives
// "01010101", one chip on each quarter of the bar.
std::string Repeat(const std::string& pair, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += pair;
    return s;
}

// One play run with the drum logic on a scene that draws nothing.
class Play {
public:
    // Settings, rules and the sound are process-wide and are set before the run is created. The
    // run is published in GameRun::m_Run before its Init, then scene and logic are given to each
    // other, and the frame hook gets the run last, once everything it drives is in place. Because
    // of this shared state, one Play has to be gone before the next is built.
    Play(const std::string& chartText, float scrollSetting) {
        LocalConfig::RestoreDefaults();
        GameRules::SetGameRules(nlohmann::ordered_json::parse(R"({
          "globalPara": {"ReduceSpeed": 3, "ReduceSpeedMiss": 10, "Twist": 2.0, "TwistRelax": 0.1,
                         "TwistList": [{"Twist": 1.5, "TwistRelax": 0.0}]},
          "Judge": {"Miss": 150, "Good": 80, "Perfect": 40},
          "Score": {"Miss": 0, "Good": 50, "Perfect": 100, "FeverGood": 25, "FeverPerfect": 50},
          "Settlement": {"SS": 95, "S": 90, "A": 80, "B": 70, "C": 0}})"));
        // The address of a member is registered here, so the destructor has to reset the services
        // before m_Sound is destroyed.
        RunServices::Install(&m_Sound);
        Loom::Initialize();
        auto& hookObject = m_App.Runtime().CreateObject("Frames");
        m_Hook = &hookObject.AddComponent<FrameHook>();

        const auto path = m_App.StorageRoot() / "songs" / "bench" / "song.dtx";
        testsupport::WriteFile(path, chartText);
        Folder song(FolderType::Song);
        song.title = "bench";
        song.dtxFullPath = path.string();
        GameRunConfig options(song);
        options.isMute = false;
        options.isAutoPlay = false;
        options.scrollSpeed = scrollSetting;
        options.laneNumber = 8;
        options.deviceNumber = 1;

        run = std::make_shared<GameRun>(options);
        GameRun::m_Run = run;
        run->Init();
        auto& sceneObject = m_App.Runtime().CreateObject("Scene");
        BaseGameScene* scene = &sceneObject.AddComponent<BaseGameScene>();
        logic = std::make_shared<GameLogic>(*run);
        // The scene receives a raw pointer, while ownership of the logic is shared between this
        // object and the run.
        scene->Init(logic.get());
        logic->Init(scene, options.scrollSpeed);
        run->AddLogic(LogicType::Game, logic);
        m_Hook->run = run.get();
        AppTime::_Update();
    }
    ~Play() {
        // The hook lets go first so that no later frame can call into a destroyed run. The
        // services are reset in this body because members are destroyed after it, m_Sound before
        // m_App.
        m_Hook->run = nullptr;
        run->Destroy();
        GameRun::m_Run.reset();
        RunServices::ResetAll();
        GameRules::Reset();
    }

    // The step is song time, not waiting time: 100 calls at the default advance one second as fast
    // as the machine can compute them.
    void Frame(double dt = 0.01) { m_App.Step(dt); }
    double LastUpdate_us() const { return m_Hook->lastUpdate_us; }
    size_t VisibleDrums() const {
        const auto chips = logic->VisibleChips();
        return static_cast<size_t>(std::count_if(
            chips.begin(), chips.end(), [](const Kessaro::CChip* c) { return c->IsDrumsVisableChip(); }));
    }
    size_t DrumChips() const {
        return static_cast<size_t>(std::count_if(run->songFile.listChip.begin(), run->songFile.listChip.end(),
                                                 [](const auto& c) { return c->IsDrumsVisableChip(); }));
    }

    // Declared before m_App on purpose of lifetime: members are destroyed in reverse, so the app
    // with its scene and hook goes while the run and logic still exist.
    std::shared_ptr<GameRun> run;
    std::shared_ptr<GameLogic> logic;

private:
    testsupport::TestApp m_App;
    StampingSound m_Sound;
    FrameHook* m_Hook = nullptr;
};

// Hit latency from OnPadEvent to the sound call, in microseconds.
double TimedHit(GameRun& run, EPad pad) {
    STInputEvent e;
    e.Pad = pad;
    e.Velocity = 100;
    e.DeviceID = 1;
    // The clock starts after the event is filled in, and the end is the stamp from PlayDrumPad, so
    // whatever OnPadEvent does after the sound call is not counted. This needs the sound to be
    // requested on this thread before OnPadEvent returns; otherwise t_SoundAt would still hold an
    // earlier hit's time.
    const auto since = Clock::now();
    run.OnPadEvent(EInputDevice::MidiIn, 1, e);
    return Micros(t_SoundAt - since);
}

const EPad kPads[] = {EPad::HH, EPad::SD, EPad::BD, EPad::HT, EPad::LT, EPad::FT, EPad::CY, EPad::HHO};

// At 120 BPM a bar lasts 2 s, so 60 chips a bar are 30 a second, and 6.8 s of view hold about 204.
// The two blocks keep their Play objects apart in time, as both use the same global run and
// services.
void JudgementLatency() {
    // 60 chips a bar at 120 BPM: about 200 in a view of 6.8 s (scroll setting 2).
    const std::string chart = Chart(120, 40,
                                    {{"11", Repeat("01", 16)},
                                     {"12", Repeat("01", 16)},
                                     {"13", Repeat("01", 16)},
                                     {"14", Repeat("01", 4)},
                                     {"15", Repeat("01", 4)},
                                     {"17", Repeat("01", 4)}});
    {
        Play play(chart, 2);
        play.run->GameStart();
        // 2000 frames of 0.01 s are 20 s, or bar 10 of 40.
        for (int i = 0; i < 2000; ++i) play.Frame();  // into the song: the view is full
        play.run->GamePause(true);                    // the clock stands, the view stays
        std::printf("Visible drum chips while timing: %zu\n", play.VisibleDrums());
        std::vector<double> alone;
        // A fixed seed repeats the same pad sequence on each run of the program.
        std::mt19937 random(1);
        for (int i = 0; i < 20000; ++i) {
            alone.push_back(TimedHit(*play.run, kPads[random() % std::size(kPads)]));
            // This makes 200 frames over the 20,000 hits, all outside the timed spans. Without
            // them the work that hits queue for the scene would pile up.
            if (i % 100 == 99) play.Frame();  // the queued scene work runs
        }
        Report("hit alone (main thread idle)", alone);
    }
    {
        Play play(chart, 2);
        play.run->GameStart();
        for (int i = 0; i < 2000; ++i) play.Frame();
        std::atomic<bool> stop{false};
        std::atomic<int> hits{0};
        // The MIDI thread alone touches this vector until the join, so it needs no lock; the main
        // thread follows progress through the atomic counter instead.
        std::vector<double> contended;
        std::thread midi([&] {
            std::mt19937 random(2);
            while (!stop.load()) {
                contended.push_back(TimedHit(*play.run, kPads[random() % std::size(kPads)]));
                hits.fetch_add(1);
                // With at least 0.3 ms between hits, the 5000 wanted take 1.5 s or more.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        std::vector<double> holds, visible;
        // A frame every 2 ms, five times the real rate: the two sides meet more often than in play.
        while (hits.load() < 5000) {
            play.Frame();
            holds.push_back(play.logic->LastUpdateLockHold_ms() * 1000.0);
            visible.push_back(static_cast<double>(play.VisibleDrums()));
            // If the song ends before enough hits are gathered, it is started again, so that the
            // remaining ones still meet a playing run.
            if (play.run->GetGameState() == GameState::Stoped) play.run->GameStart();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop = true;
        // The join has to come before contended is read and before play, which the thread uses by
        // reference, leaves scope.
        midi.join();
        Report("hit from a MIDI thread while frames run", contended);
        Report("  lock held per frame meanwhile", holds);
        // Chip counts have no time unit; two blanks keep the columns aligned with the "us" rows.
        Report("  visible drum chips meanwhile", visible, "  ");
    }
}

// The song is played once from start to stop on this thread, with no hits and no sleeps, and the
// frames that fall in three windows are kept. The chip count follows from 16 + 5 * 8 + 2 * 4 = 64
// a bar, times 180.
void SchedulerCost() {
    // 240 BPM, one bar a second, 64 chips a bar on eight lanes, 180 bars: 11,520 drum chips.
    const std::string chart = Chart(240, 180,
                                    {{"11", Repeat("01", 16)},
                                     {"12", Repeat("01", 8)},
                                     {"13", Repeat("01", 8)},
                                     {"14", Repeat("01", 8)},
                                     {"15", Repeat("01", 8)},
                                     {"17", Repeat("01", 8)},
                                     {"16", Repeat("01", 4)},
                                     {"1A", Repeat("01", 4)}});
    Play play(chart, 2);
    std::printf("Dense chart: %zu drum chips, %zu chips in all\n", play.DrumChips(),
                play.run->songFile.listChip.size());
    play.run->GameStart();
    const double end_ms = 180 * 1000.0;
    struct Segment {
        const char* name;
        // In song milliseconds, from included and to excluded.
        double from, to;
        std::vector<double> update, hold;
    };
    Segment segments[] = {{"start (0-10 s)", 0, 10000, {}, {}},
                          {"middle (85-95 s)", 85000, 95000, {}, {}},
                          {"end (170-180 s)", end_ms - 10000, end_ms, {}, {}}};
    while (play.run->GetGameState() != GameState::Stoped) {
        play.Frame();
        // Read after the frame, so a frame is filed under the time it reached. At 10 ms a frame, a
        // window of 10 s collects about 1000 samples.
        const double t = play.run->LastedTime_ms.load();
        for (auto& s : segments) {
            if (t >= s.from && t < s.to) {
                // Both figures describe the frame just played and are overwritten by later ones,
                // so they are taken before the next Frame call.
                s.update.push_back(play.LastUpdate_us());
                s.hold.push_back(play.logic->LastUpdateLockHold_ms() * 1000.0);
            }
        }
    }
    for (auto& s : segments) {
        const std::string a = std::string("run frame, ") + s.name;
        const std::string b = std::string("  lock held, ") + s.name;
        Report(a.c_str(), s.update);
        Report(b.c_str(), s.hold);
    }
}

}  // namespace

int main() {
    // The sink stays in place until main returns, which keeps the engine's log lines out of the
    // printed results.
    engine::ScopedLogSink quiet(std::make_shared<engine::CapturingLogSink>());
    std::printf("Drum judgement: GameRun::OnPadEvent to the drum-sound call\n");
    JudgementLatency();
    std::printf("\nChip scheduler: the run's frame (drum logic on a scene that draws nothing)\n");
    SchedulerCost();
    return 0;
}
