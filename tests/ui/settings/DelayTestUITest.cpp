// The latency tab driven through the real input path: the two sliders' tables, the click
// schedule, which hits are accepted and how late, the proposed mean, keyboard hits that count
// but never move the delay, the pad sounds, and the delay kept when the tab is left.
#include <gtest/gtest.h>

#include "core/LocalConfig.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Slider.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "ui/settings/DelayTestUI.h"
#include "ui/settings/SettingsWorld.h"
#include "ui/settings/SystemSettingUI.h"

namespace {

using engine::KeyCodes;
using settingstest::SettingsWorld;

constexpr int kSnareNote = 38;  // kit 1's snare in the test mapping

struct LatencyTab {
    LatencyTab() {
        host = SystemSettingUI::Instance();
        host->Show();
        host->SwitchTimePanel();
        world.app.Step();
        delay = DelayTestUI::Instance();
    }
    // Starts the test between two frames: it counts from the last frame's time.
    void Start() {
        delay->StartTest();
        start = world.app.Runtime().Loop().FrameTime();
    }
    // Frames of at most 0.1 s, the last ending `elapsed` seconds into the test.
    void FrameAt(double elapsed) {
        auto now = [&] { return world.app.Runtime().Loop().FrameTime() - start; };
        while (elapsed - now() > 0.1) world.app.Step(0.1);
        world.app.Step(elapsed - now());
    }
    std::string Shown() { return delay->m_Delay->text(); }
    // Where an object of the strip stands as drawn, in strip units from the strip's middle.
    float OnStrip(const engine::GameObject& o) {
        world.app.World().Layout();
        const auto* canvas = o.GetComponentInParent<engine::Canvas>();
        const float k = canvas ? canvas->scaleFactor() : 1.0f;
        return (world.app.World().CentreOf(o).x - world.app.World().CentreOf(*o.parent()).x) / k;
    }

    SettingsWorld world;
    SystemSettingUI* host = nullptr;
    DelayTestUI* delay = nullptr;
    double start = 0;
};

TEST(LatencyTest, SlidersGiveTheirTables) {
    LatencyTab tab;
    struct Case {
        float t;
        int delay;
        const char* why;
    };
    const Case delays[] = {{0, 0, ""},
                           {0.3f, 120, "12.0"},
                           {0.3125f, 120, "12.5 goes to the even 12"},
                           {0.3375f, 140, "13.5 goes to the even 14"},
                           {1, 400, ""}};
    for (const auto& c : delays) {
        SCOPED_TRACE(c.why);
        tab.delay->m_DeleySlider->SetValue(c.t);
        EXPECT_EQ(tab.delay->midiDelay, c.delay);
        EXPECT_EQ(tab.Shown(), std::to_string(c.delay));
    }
    EXPECT_NE(LocalConfig::midiOffset, 400) << "the delay is kept only when the tab is left";

    const std::pair<float, int> music[] = {{0.0f, -600}, {0.5f, 0}, {1.0f, 600}, {0.25f, -300}};
    for (const auto& [t, offset] : music) {
        tab.delay->m_BgmOffsetSlider->SetValue(t);
        EXPECT_EQ(LocalConfig::bgmOffset, offset) << t;
        EXPECT_EQ(tab.delay->m_BgmOffset->text(), std::to_string(offset));
    }

    tab.host->SwitchSetPanel();
    EXPECT_EQ(LocalConfig::midiOffset, 400) << "leaving the tab keeps the delay shown";
    LocalConfig::bgmOffset = 30;
    LocalConfig::midiOffset = 140;
    tab.host->SwitchTimePanel();
    EXPECT_FLOAT_EQ(tab.delay->m_BgmOffsetSlider->value(), 0.525f);
    EXPECT_FLOAT_EQ(tab.delay->m_DeleySlider->value(), 0.35f);
    EXPECT_EQ(LocalConfig::bgmOffset, 30) << "showing moves the sliders without their handlers";
    EXPECT_EQ(tab.Shown(), "140");
}

TEST(LatencyTest, ClicksFollowEverySecondWithTheFirstOfEachBarAccented) {
    LatencyTab tab;
    EXPECT_EQ(tab.world.sound.created.size(), 2u);
    tab.Start();
    tab.FrameAt(0.99);
    EXPECT_TRUE(tab.world.sound.clicks.empty()) << "nothing before the first beat";
    tab.FrameAt(1.0);
    EXPECT_EQ(tab.world.sound.clicks, std::vector<int>{1});
    for (int i = 1; i <= 90; ++i) tab.FrameAt(1.0 + i * 0.1);
    EXPECT_EQ(tab.world.sound.clicks, (std::vector<int>{1, 2, 2, 2, 1, 2, 2, 2, 1, 2}));
    tab.delay->StartTest();
    tab.world.app.StepFor(3);
    EXPECT_EQ(tab.world.sound.clicks.size(), 10u) << "stopped";
}

TEST(LatencyTest, TheLineSweepsTheStripAndAHitLeavesItsMarkThere) {
    LatencyTab tab;
    engine::GameObject& line = *tab.delay->m_MoveLine;
    engine::GameObject& shadow = tab.delay->m_MoveLineShadow->gameObject();
    const int kept = LocalConfig::midiOffset;
    // Leaving the tab stores the delay it shows: the one to test with is set after.
    tab.host->SwitchSetPanel();
    LocalConfig::midiOffset = 100;
    tab.host->SwitchTimePanel();
    tab.Start();
    struct Case {
        double at;
        float x;  // 100 units a second from -200, shifted back by the 100 ms delay
    };
    for (const Case c : {Case{0.5, -160}, Case{1.5, -60}, Case{3.5, 140}, Case{4.5, -160}}) {
        SCOPED_TRACE(c.at);
        tab.FrameAt(c.at);
        EXPECT_NEAR(tab.OnStrip(line), c.x, 0.5f);
    }

    // A kit's hit after the bar's second click marks where the line was, then the mark fades to
    // 0.3 and glides to the middle within a second.
    tab.FrameAt(6.25);
    tab.world.Hit(1, kSnareNote, 100, 0x90, 0.001);
    EXPECT_FLOAT_EQ(tab.delay->m_MoveLineShadow->color.a, 1);
    EXPECT_NEAR(tab.OnStrip(shadow), 15, 1.0f) << "where the line stood before the hit moved the delay";
    tab.FrameAt(7.4);
    EXPECT_NEAR(tab.delay->m_MoveLineShadow->color.a, 0.3f, 0.01f);
    EXPECT_NEAR(tab.OnStrip(shadow), 0, 0.5f);
    EXPECT_NE(tab.OnStrip(line), tab.OnStrip(shadow)) << "the line sweeps on";

    tab.delay->StartTest();
    tab.host->SwitchSetPanel();
    tab.host->SwitchTimePanel();
    EXPECT_NEAR(tab.OnStrip(line), 0, 0.5f) << "shown again, the line waits in the middle";
    tab.host->SwitchSetPanel();
    LocalConfig::midiOffset = kept;
}

TEST(LatencyTest, HitsAreAcceptedWithin400MsAndTheMeanOfTheLastThreeIsProposed) {
    LatencyTab tab;
    tab.Start();
    struct Hit {
        double at;  // seconds into the test
        bool accepted;
        int d;
        int proposed;  // the delay shown afterwards
        const char* why;
    };
    const Hit hits[] = {
        {1.1205, true, 120, 120, "120 ms after the first click"},
        {1.4505, false, 0, 120, "450 ms late is no hit of that click"},
        {2.1405, true, 140, 130, "against the click just played"},
        {3.1605, true, 160, 140, "120, 140 and 160 give 140"},
        {3.9505, false, 0, 140, "950 ms after the last click"},
        {4.2005, true, 200, 170, "the oldest goes: 140, 160 and 200 give 166, which the slider makes 170"},
    };
    for (const auto& h : hits) {
        SCOPED_TRACE(h.why);
        tab.FrameAt(h.at);
        const size_t before = tab.delay->m_DelayList.size();
        tab.world.Hit(1, kSnareNote, 100, 0x90, 0.001);
        if (h.accepted) {
            ASSERT_FALSE(tab.delay->m_DelayList.empty());
            EXPECT_EQ(tab.delay->m_DelayList.back(), h.d);
            EXPECT_NE(tab.delay->m_CheckDelay->text().find(std::to_string(h.d)), std::string::npos);
        } else {
            EXPECT_EQ(tab.delay->m_DelayList.size(), before);
        }
        EXPECT_LE(tab.delay->m_DelayList.size(), 3u);
        EXPECT_EQ(tab.Shown(), std::to_string(h.proposed));
    }
    EXPECT_EQ(tab.delay->m_DelayList, (std::deque<int>{140, 160, 200}));
    EXPECT_EQ(tab.delay->midiDelay, 170);
}

TEST(LatencyTest, KeyboardHitsCountButNeverMoveTheShownDelay) {
    LatencyTab tab;
    tab.Start();
    const std::string shown = tab.Shown();
    tab.FrameAt(1.1205);
    // 's' is the snare's key in the test mapping.
    tab.world.Key('s', 0.001);
    EXPECT_EQ(tab.delay->m_DelayList.size(), 1u);
    EXPECT_EQ(tab.Shown(), shown);
    EXPECT_EQ(tab.world.sound.pads, std::vector<EPad>{EPad::SD});
}

TEST(LatencyTest, PadSoundsPlayUnlessTheKitsOwnSoundIsChosen) {
    LatencyTab tab;
    tab.world.Hit(1, kSnareNote);
    tab.world.Hit(1, 36);
    EXPECT_EQ(tab.world.sound.pads, (std::vector<EPad>{EPad::SD, EPad::BD})) << "also while stopped";
    tab.delay->m_UseMidiSound->SetIsOn(true);
    tab.world.Hit(1, kSnareNote);
    EXPECT_EQ(tab.world.sound.pads.size(), 2u);
}

TEST(LatencyTest, LeavingTheTabOrClosingKeepsTheShownDelay) {
    struct Case {
        bool close;
        bool running;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.close) + std::to_string(c.running));
        LatencyTab tab;
        LocalConfig::midiOffset = 0;
        if (c.running) tab.Start();
        tab.delay->m_DeleySlider->SetValue(0.5f);
        if (c.close) {
            tab.world.Key(KeyCodes::Escape);
            EXPECT_FALSE(tab.host->gameObject().activeSelf());
        } else {
            tab.host->SwitchGeneralPanel();
        }
        EXPECT_EQ(LocalConfig::midiOffset, 200);
        EXPECT_FALSE(tab.delay->m_IsTesting);
    }
}

}  // namespace
