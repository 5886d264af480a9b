// The overlay's play-time displays and touch markers: the combo display and its 2 s fade, the fever
// bonus, the versus header, the power bar, the player rows and the markers with the hold ring.
#include <gtest/gtest.h>

#include <memory>

#include "core/AppTime.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/PointerInput.h"
#include "support/ScreenTestApp.h"
#include "ui/play/PlayCtrlUI.h"
#include "ui/play/PlayCtrlUITouchFlag.h"
#include "ui/play/RecordingPlayRun.h"

namespace {

struct Displays {
    explicit Displays(std::function<void(RecordingPlayRun&)> setUp = nullptr,
                      testsupport::ScreenTestOptions options = {})
        : app(std::move(options)) {
        // The application root moves the unscaled application clock each frame; here the test does.
        app.Runtime().Loop().AddUpdate([] { AppTime::_Update(); });
        // The settings are static and outlive a fixture, so values left by an earlier test must
        // not reach this one.
        LocalConfig::RestoreDefaults();
        run = std::make_shared<RecordingPlayRun>();
        // Runs before Show, so the overlay already finds the title, players or touch setting a
        // test chose when it is first shown.
        if (setUp) setUp(*run);
        PlayCtrlUI::m_Run = run;
        ui().Show();
        app.Step();
        // Drops what Show and the first frame recorded, so a later Joined() tells of the test's
        // own actions.
        run->calls.clear();
    }
    // The body runs before the members are destroyed, so the static pointer is cleared while the
    // app still exists and the next test does not start with this run.
    ~Displays() { PlayCtrlUI::m_Run.reset(); }
    PlayCtrlUI& ui() { return *PlayCtrlUI::Instance(); }
    float Alpha(engine::Text* t) { return t->color.a; }

    testsupport::ScreenTestApp app;
    std::shared_ptr<RecordingPlayRun> run;
};

TEST(PlayDisplays, ComboShowsOnANewNumberAndFadesTwoSecondsAfterTheLastChange) {
    Displays d;
    PlayCtrlUI& ui = d.ui();
    EXPECT_FLOAT_EQ(d.Alpha(ui.m_ComboNum), 0) << "Show starts the labels transparent";
    ui.OnSetComboNum(1);
    ui.OnSetScoreNum(120);
    d.app.StepFor(0.3);
    EXPECT_EQ(ui.m_ComboNum->text(), "1");
    EXPECT_EQ(ui.m_ScoreNum->text(), "120");
    EXPECT_FLOAT_EQ(d.Alpha(ui.m_ComboNum), 1);
    EXPECT_FLOAT_EQ(d.Alpha(ui.m_Combo), 1);
    EXPECT_FLOAT_EQ(d.Alpha(ui.m_ScoreNum), 1);

    // A miss (combo 0) and the same number again change nothing: the 2 s run from the first 1.
    d.app.StepFor(1.0);
    ui.OnSetComboNum(0);
    ui.OnSetComboNum(1);
    // Scores alone do not keep the display up either.
    ui.OnSetScoreNum(130);
    // 0.3 + 1.0 + 0.5 = 1.8 s after the first combo, still inside the 2 s.
    d.app.StepFor(0.5);
    EXPECT_TRUE(ui.m_IsComboShow);
    // Now 2.2 s. Had the repeated 1 at 1.3 s restarted the time, the display would stay up until
    // 3.3 s.
    d.app.StepFor(0.4);
    EXPECT_FALSE(ui.m_IsComboShow);
    // The flag drops before the labels are checked; this wait lets the fade reach alpha 0.
    d.app.StepFor(0.3);
    EXPECT_FLOAT_EQ(d.Alpha(ui.m_ComboNum), 0);
    EXPECT_FLOAT_EQ(d.Alpha(ui.m_ScoreNum), 0);

    // Hidden: a score is not shown.
    ui.OnSetScoreNum(999);
    // 130 came while the display was up and was taken; 999 came after it was hidden and leaves the
    // text alone.
    EXPECT_EQ(ui.m_ScoreNum->text(), "130");
    // A new combo restarts the word's animation and the display.
    ui.OnSetComboNum(2);
    EXPECT_TRUE(ui.m_Combo->gameObject().GetComponent<engine::Animation>()->isPlaying());
    d.app.StepFor(1.5);
    ui.OnSetComboNum(3);
    // 3.0 s after combo 2 but 1.5 s after combo 3, so the display is still up only if the second
    // number restarted the time.
    d.app.StepFor(1.5);
    EXPECT_TRUE(ui.m_IsComboShow) << "the second combo restarted the 2 s";
}

TEST(PlayDisplays, FeverBonusShowsOnlyWithTheComboDuringFever) {
    struct Case {
        bool comboShown, fever;
        float alpha;
    };
    for (const Case& c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        Displays d;
        PlayCtrlUI& ui = d.ui();
        if (c.comboShown) ui.OnSetComboNum(5);
        // Starts half transparent, so neither expected alpha, 0 or 1, can pass unless the overlay
        // changes it.
        ui.m_FeverScoreNum->color = {1, 1, 1, 0.5f};
        ui.OnSetFeverScoreNum(40, c.fever);
        d.app.StepFor(0.3);
        EXPECT_FLOAT_EQ(d.Alpha(ui.m_FeverScoreNum), c.alpha) << c.comboShown << c.fever;
        if (c.alpha > 0) {
            EXPECT_EQ(ui.m_FeverScoreNum->text(), "Fever +40");
        }
    }
}

TEST(PlayDisplays, VersusHeaderNamesBothSidesAndKeepsTheLastCombo) {
    Displays d([](RecordingPlayRun& r) {
        r.pk = true;
        r.title = "Battle";
        r.ownId = "7";
        // The own player is listed second yet must appear on the left, so sides follow ownId and
        // not the list order. The empty name checks the fallback text, and the tag in the other
        // name must be shown as typed, hence richText off.
        r.versusPlayers = {{"9", ""}, {"7", "me <b>"}};
    });
    PlayCtrlUI& ui = d.ui();
    EXPECT_TRUE(ui.m_VSRoot->activeSelf());
    EXPECT_FALSE(ui.m_PlayerDataRoot->activeSelf());
    EXPECT_EQ(ui.m_SongName->text(), "Battle");
    EXPECT_EQ(ui.m_LeftName->text(), "me <b>");
    EXPECT_EQ(ui.m_RightName->text(), Language::Get("Anonymous"));
    EXPECT_FALSE(ui.m_LeftName->settings().richText);
    EXPECT_EQ(ui.m_LeftScore->text(), "0");
    ui.OnSetPKScore(300, true);
    ui.OnSetPKScore(200, false);
    ui.OnSetPKCombo(4, false);
    // A broken combo does not wipe the last number: the right side keeps 4, while the left, never
    // given a combo, stays at 0.
    ui.OnSetPKCombo(0, false);
    EXPECT_EQ(ui.m_LeftScore->text(), "300");
    EXPECT_EQ(ui.m_RightScore->text(), "200");
    EXPECT_EQ(ui.m_RightComboNum->text(), "4");
    EXPECT_EQ(ui.m_LeftComboNum->text(), "0");
}

TEST(PlayDisplays, PowerBarFillsAndItsLightGoesOut) {
    Displays d;
    PlayCtrlUI& ui = d.ui();
    // Power runs from 0 to 100 and the fill from 0 to 1, so 55 gives 0.55. The first pair names
    // its type so that the list's type can be deduced.
    for (const auto& [power, fill] : {std::pair{0.0f, 0.0f}, {55.0f, 0.55f}, {100.0f, 1.0f}}) {
        ui.OnSetPowerProgress(power);
        EXPECT_FLOAT_EQ(ui.m_PowerProgress->fillAmount(), fill);
    }
    ui.OnClickPowerProgressLight();
    EXPECT_TRUE(ui.m_PowerLight->isPlaying());
    ui.OnStopPowerProgressLight();
    EXPECT_FALSE(ui.m_PowerLight->isPlaying());
    const auto* light = ui.m_PowerLight->gameObject().Find("Light")->GetComponent<engine::Image>();
    // Read with no frame in between, so stopping must itself leave the light at alpha 0 rather
    // than wherever the animation stood.
    EXPECT_EQ(light->color, (engine::Color{1, 0.18431373f, 0.18431373f, 0}));
}

TEST(PlayDisplays, PlayerRowsShowThePlayersAndPickTheOneInTheStaffView) {
    Displays d([](RecordingPlayRun& r) {
        r.devices = 3;
        r.players = {{100, 1}, {200, 2}, {300, 3}};
    });
    PlayCtrlUI& ui = d.ui();
    ASSERT_EQ(ui.m_PlayerDataObj.size(), 10u);
    // Longer than the 500 ms between refreshes, so the rows have been filled from the run by now.
    d.app.StepFor(0.6);
    for (int i = 0; i < 10; ++i) {
        engine::GameObject* row = ui.m_PlayerDataObj[static_cast<size_t>(i)];
        EXPECT_EQ(row->name(), std::to_string(i));
        EXPECT_EQ(row->activeSelf(), i < 3) << i;
    }
    EXPECT_EQ(ui.m_PlayerDataObj[1]->Find("Score")->GetComponent<engine::Text>()->text(), "Score : 200");
    EXPECT_EQ(ui.m_PlayerDataObj[2]->Find("Miss")->GetComponent<engine::Text>()->text(), "Miss : 3");
    // At most every 500 ms.
    d.run->players[1] = {250, 2};
    d.app.StepFor(0.2);
    EXPECT_EQ(ui.m_PlayerDataObj[1]->Find("Score")->GetComponent<engine::Text>()->text(), "Score : 200");
    // 0.6 s after the change, more than one refresh interval, so the new score must have arrived.
    d.app.StepFor(0.4);
    EXPECT_EQ(ui.m_PlayerDataObj[1]->Find("Score")->GetComponent<engine::Text>()->text(), "Score : 250");

    // Frames stepped above may have recorded calls of their own, which would spoil the exact match
    // below.
    d.run->calls.clear();
    ui.m_PlayerDataObj[1]->GetComponent<engine::Toggle>()->SetIsOn(true);
    EXPECT_EQ(d.run->Joined(), "ChangePlayer(1)");
    d.run->calls.clear();
    ui.m_PlayerDataObj[1]->GetComponent<engine::Toggle>()->SetIsOn(false);
    EXPECT_EQ(d.run->Joined(), "") << "a row switched off picks no player";
}

// --- Touch markers

struct Touches : Displays {
    // A test passing its own setUp replaces the default, so it has to set touch itself if it wants
    // markers.
    explicit Touches(
        std::function<void(RecordingPlayRun&)> setUp = [](RecordingPlayRun& r) { r.touch = true; },
        testsupport::ScreenTestOptions options = {})
        : Displays(std::move(setUp), std::move(options)) {}
    PlayCtrlUITouchFlag& flag() { return *ui().m_FingerTouchFlag; }
    // The position is in screen pixels; the markers' anchored positions are in canvas units.
    void Push(int finger, engine::TouchPhase phase, glm::vec2 at) {
        app.Runtime().Pointer().PushTouch(finger, phase, at);
    }
    // Touches are taken up at the end of a frame and seen by the next frame's updates.
    void Deliver() {
        app.Step();
        app.Step();
    }
    int Shown() {
        int n = 0;
        for (auto* a : flag().m_ObjList) n += a->gameObject().activeSelf() ? 1 : 0;
        return n;
    }
    bool Ring() { return flag().m_HoldFlag->gameObject().activeSelf(); }
};

TEST(TouchMarkers, TwoFingersGetTwoMarkersAndTheFirstIsHeld) {
    Touches t;
    ASSERT_EQ(t.flag().m_ObjList.size(), 14u);
    t.Push(3, engine::TouchPhase::Began, {100, 200});
    t.Push(4, engine::TouchPhase::Began, {900, 300});
    t.Deliver();
    EXPECT_EQ(t.Shown(), 2);
    EXPECT_EQ(t.flag().m_HoldFinger, 3);
    EXPECT_EQ(t.flag().m_IconCount, 2);
    // Markers are handed out in order of touch, not by finger id: finger 4 gets the one at index
    // 1.
    const auto* r = t.flag().m_ObjList[1]->gameObject().GetComponent<engine::RectTransform>();
    EXPECT_FLOAT_EQ(r->anchoredPosition.x, 900);
    EXPECT_FLOAT_EQ(r->anchoredPosition.y, 300);
}

TEST(TouchMarkers, HoldRingFillsFromAFifthToOneSecond) {
    Touches t;
    t.Push(1, engine::TouchPhase::Began, {500, 500});
    t.Deliver();
    t.app.StepFor(0.15);
    EXPECT_FALSE(t.Ring()) << "a tap shorter than 0.2 s shows no ring";
    // 0.6 s held in all: (0.6 - 0.2) / (1 - 0.2) = 0.5. The tolerance absorbs the frames spent in
    // Deliver.
    t.app.StepFor(0.45);
    EXPECT_TRUE(t.Ring());
    EXPECT_NEAR(t.flag().m_HoldFlag->fillAmount(), 0.5f, 0.05f);
    t.Push(1, engine::TouchPhase::Moved, {600, 520});
    // Past 1 s of holding, where the fill stays at 1. These frames also take up the move, so the
    // ring must have followed the finger to x 600.
    t.app.StepFor(0.6);
    EXPECT_FLOAT_EQ(t.flag().m_HoldFlag->fillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(t.flag().m_HoldFlag->rectTransform()->anchoredPosition.x, 600);
    t.Push(1, engine::TouchPhase::Ended, {600, 520});
    t.Deliver();
    EXPECT_FALSE(t.Ring());
    EXPECT_EQ(t.flag().m_HoldFinger, -1);
}

TEST(TouchMarkers, AFifteenthTouchReusesTheFirstMarker) {
    Touches t;
    for (int i = 0; i < 15; ++i) {
        t.Push(i, engine::TouchPhase::Began, {10.0f * i, 10});
        t.Deliver();
        t.Push(i, engine::TouchPhase::Ended, {10.0f * i, 10});
        t.Deliver();
    }
    // Fifteen touches on 14 markers wrap the count round to 1, and lifting a finger does not lower
    // it. The last touch, at 10 * 14 = 140, lands on marker 0.
    EXPECT_EQ(t.flag().m_IconCount, 1);
    EXPECT_FLOAT_EQ(
        t.flag().m_ObjList[0]->gameObject().GetComponent<engine::RectTransform>()->anchoredPosition.x, 140);
}

TEST(TouchMarkers, NothingIsDrawnOutsideTheLaneViewOfATouchRun) {
    struct Case {
        bool touch;
        GameViewMode view;
    };
    for (const Case& c :
         {Case{false, GameViewMode::Game}, Case{true, GameViewMode::Mix}, Case{true, GameViewMode::Staff}}) {
        // The capture by reference is fine because setUp runs inside the constructor, while c is
        // still alive.
        Touches t([&](RecordingPlayRun& r) {
            r.touch = c.touch;
            r.view = c.view;
        });
        t.Push(1, engine::TouchPhase::Began, {100, 100});
        t.Deliver();
        EXPECT_EQ(t.Shown(), 0);
        EXPECT_EQ(t.flag().m_HoldFinger, -1);
    }
}

TEST(TouchMarkers, PositionsScaleToTheCanvas) {
    struct Case {
        int w, h;
        glm::vec2 touch, expected;
    };
    // 16:9 scales by the height; a narrower 4:3 screen by the width, so its right edge is 1920.
    for (const Case& c :
         {Case{1280, 720, {640, 360}, {960, 540}}, Case{1024, 768, {1024, 384}, {1920, 720}}}) {
        testsupport::ScreenTestOptions options;
        options.screenWidth = c.w;
        options.screenHeight = c.h;
        Touches t([](RecordingPlayRun& r) { r.touch = true; }, options);
        // 1280x720 scales by 1080 / 720 = 1.5, so (640, 360) becomes (960, 540). 1024x768 scales
        // by 1920 / 1024 = 1.875, so (1024, 384) becomes (1920, 720).
        t.Push(1, engine::TouchPhase::Began, c.touch);
        t.Deliver();
        const auto* r = t.flag().m_ObjList[0]->gameObject().GetComponent<engine::RectTransform>();
        EXPECT_FLOAT_EQ(r->anchoredPosition.x, c.expected.x) << c.w;
        EXPECT_FLOAT_EQ(r->anchoredPosition.y, c.expected.y) << c.w;
    }
}

TEST(TouchMarkers, ShowOfTheNextRunHidesTheMarkersAndForgetsTheFinger) {
    Touches t;
    t.Push(1, engine::TouchPhase::Began, {100, 100});
    t.Deliver();
    ASSERT_EQ(t.flag().m_HoldFinger, 1);
    // The finger is still down and no frame follows, so Show itself must hide the markers and
    // reset the held finger to -1, without waiting for an Ended touch.
    t.ui().Show();
    EXPECT_EQ(t.Shown(), 0);
    EXPECT_EQ(t.flag().m_HoldFinger, -1);
}

}  // namespace
