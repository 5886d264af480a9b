// The in-game overlay against a recording run: its keys by run state and kind, the visibility of
// its parts, the speed and scroll limits, the auto-close, blind practice, the A-B key, the exit
// question's answers and the input stack around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/LocalConfig.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Slider.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Sprite.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/play/PlayCtrlUI.h"
#include "ui/play/RecordingPlayRun.h"

namespace {

using engine::KeyCodes;
using testsupport::ScreenWorld;

// Codes of the '-' and '=' characters, passed to Key in the same way as 'a' further down.
constexpr int kMinus = 45, kEquals = 61;

// An overlay shown over a recording run. The constructor prepares the settings and the run, shows
// the overlay, and empties the log, so a test reads only the calls its own actions caused.
struct Overlay {
    explicit Overlay(std::function<void(RecordingPlayRun&)> setUp = nullptr) {
        LocalConfig::RestoreDefaults();
        // A middle value, so one key press can move it either way: up gives 6, down gives 4.
        LocalConfig::scrollSpeed = 5;
        MessageBox::EnableShow();
        run = std::make_shared<RecordingPlayRun>();
        // Has to come before Show, which takes its first values from the run.
        if (setUp) setUp(*run);
        PlayCtrlUI::m_Run = run;
        ui().Show();
        app.Step();
        // Show makes calls of its own, such as ChangePlayer(0), which would otherwise stand in
        // front of the expected ones.
        run->calls.clear();
    }
    ~Overlay() {
        // m_Run and the settings are static and would carry over into the next overlay. This body
        // runs before the members are destroyed, so the app still exists here.
        PlayCtrlUI::m_Run.reset();
        LocalConfig::RestoreDefaults();
    }
    PlayCtrlUI& ui() { return *PlayCtrlUI::Instance(); }
    // Sends the key and runs one step, so that effects which wait for the next frame are in the
    // log before the test looks.
    void Key(int code, bool shift = false) {
        ScreenWorld::Key(code, shift);
        app.Step();
    }
    bool Active(engine::Component* c) { return c && c->gameObject().activeSelf(); }
    // There may be no box instance at all before the first question, hence the null check.
    bool BoxOpen() { return MessageBox::Instance() && MessageBox::Instance()->gameObject().activeSelf(); }
    std::string Top() { return ScreenWorld::Stack().empty() ? "" : ScreenWorld::Stack().front(); }
    // The two-state button's "on" child shows.
    bool ShowsOn(engine::Button* b) { return b && b->gameObject().GetChild(1)->activeSelf(); }

    testsupport::ScreenTestApp app;
    // The fixture keeps its own hold on the run, so its log can still be read after a test puts
    // another run into m_Run.
    std::shared_ptr<RecordingPlayRun> run;
};

// Each case presses one key on a fresh overlay and compares the whole log, so a missing, extra or
// reordered call fails. An empty string means that the key must not reach the run.
TEST(PlayCtrlUI, KeysByRunStateAndKind) {
    using S = GameState;
    // The first four kinds are set on the run. WaitInput is an ordinary drum run with the
    // isWaitUserInput setting on.
    enum Kind { Drum, Versus, Piano, TwoPlayers, WaitInput };
    struct Case {
        int key;
        bool shift;
        S state;
        Kind kind;
        std::string calls;
    };
    // F1 + n is the function key n places after F1, so F1 + 9 is F10. One press changes speeds and
    // volumes by 0.1, the scroll speed by 1 and the music offset by 10.
    const Case cases[] = {
        {KeyCodes::Space, false, S::Playing, Drum, "GamePause(1)"},
        {KeyCodes::Space, false, S::Playing, WaitInput, "SetBlockPause(1)"},
        {KeyCodes::Space, false, S::Pause, Drum, "SetBlockPause(0) GamePause(0)"},
        {KeyCodes::Space, false, S::Stoped, Drum, "SetBlockPause(0) GameStart"},
        {KeyCodes::Space, false, S::Playing, Versus, ""},
        {KeyCodes::Space, false, S::Pause, Versus, ""},
        {KeyCodes::F1, false, S::Playing, Drum, "GameStop"},
        {KeyCodes::F1, false, S::Playing, Versus, ""},
        {KeyCodes::F1 + 1, false, S::Playing, Drum, "SetBgmMute"},
        {KeyCodes::F1 + 2, false, S::Playing, Drum, "SetMute(1)"},
        {KeyCodes::F1 + 3, false, S::Playing, Drum, "SetAutoPlay(1)"},
        {KeyCodes::F1 + 3, false, S::Playing, Versus, ""},
        {KeyCodes::F1 + 4, false, S::Playing, Drum, "View(1)"},
        {KeyCodes::F1 + 4, false, S::Playing, Piano, ""},
        {KeyCodes::F1 + 5, false, S::Playing, Drum, "OnFlip"},
        {KeyCodes::F1 + 5, false, S::Playing, Versus, ""},
        {KeyCodes::F1 + 5, false, S::Playing, TwoPlayers, ""},
        {KeyCodes::F1 + 5, false, S::Playing, Piano, ""},
        {KeyCodes::F1 + 6, false, S::Playing, Drum, "SetAutoPlay(0) OnWriting"},
        {KeyCodes::F1 + 6, false, S::Playing, Versus, ""},
        {KeyCodes::F1 + 7, false, S::Playing, Drum, "On3D"},
        {KeyCodes::F1 + 7, false, S::Playing, Versus, ""},
        {KeyCodes::F1 + 8, false, S::Playing, Drum, "SetMetronome(1)"},
        {KeyCodes::F1 + 9, false, S::Playing, Drum, "View(2) SetABLoop(1)"},
        // Before any F10 while playing, the view to go back to is the lanes.
        {KeyCodes::F1 + 9, false, S::Pause, Drum, "View(0) SetBlockPause(0) GamePause(0)"},
        {KeyCodes::F1 + 9, false, S::Playing, Piano, ""},
        {KeyCodes::F1 + 10, false, S::Playing, Drum, "ShowMask"},
        {KeyCodes::F1 + 11, false, S::Playing, Drum, "GameExit ShowHome RandomStart"},
        // A versus run leaves its room first, so no opponent waits in a room nobody plays in.
        {KeyCodes::F1 + 11, false, S::Playing, Versus, "LeaveRoom(1) GameExit ShowHome RandomStart"},
        {KeyCodes::PageUp, false, S::Playing, Drum, "SetGameSpeed(1.1)"},
        {KeyCodes::PageDown, false, S::Playing, Drum, "SetGameSpeed(0.9)"},
        {KeyCodes::PageUp, false, S::Playing, Versus, ""},
        {KeyCodes::UpArrow, false, S::Playing, Drum, "SetScrollSpeed(6)"},
        {KeyCodes::UpArrow, false, S::Playing, Versus, "SetScrollSpeed(6)"},
        {KeyCodes::UpArrow, true, S::Playing, Drum, "AddBgmOffset(10)"},
        {KeyCodes::DownArrow, false, S::Playing, Drum, "SetScrollSpeed(4)"},
        {KeyCodes::DownArrow, true, S::Playing, Versus, "AddBgmOffset(-10)"},
        {KeyCodes::RightArrow, false, S::Playing, Drum, "SetVolume(0.6)"},
        {KeyCodes::RightArrow, false, S::Pause, Drum, "PageDown"},
        {KeyCodes::RightArrow, true, S::Playing, Drum, "SetGameSpeed(1.1)"},
        {KeyCodes::LeftArrow, false, S::Playing, Drum, "SetVolume(0.4)"},
        {KeyCodes::LeftArrow, false, S::Stoped, Drum, "PageUp"},
        {KeyCodes::LeftArrow, true, S::Playing, Drum, "SetGameSpeed(0.9)"},
        // The overlay's own volumes start from the run's (music 0.5, drums 1.5 - 0.5 capped at 1).
        {kMinus, false, S::Playing, Drum, "SetBgmVolume(0.4)"},
        {kMinus, true, S::Playing, Drum, "SetEffectVolume(0.9)"},
        {kEquals, false, S::Playing, Drum, "SetBgmVolume(0.6)"},
        {kEquals, true, S::Playing, Drum, "SetEffectVolume(1.0)"},
        // Enter acts only while the panel is open, and the panel is closed after Show.
        {KeyCodes::Return, false, S::Playing, Drum, ""},
        {KeyCodes::Insert, false, S::Playing, Drum, ""},
        {'a', false, S::Playing, Drum, ""},
    };
    for (const auto& c : cases) {
        Overlay o([&](RecordingPlayRun& r) {
            r.state = c.state;
            r.pk = c.kind == Versus;
            r.instrument = c.kind == Piano ? InstrumentType::Piano : InstrumentType::Drum;
            r.devices = c.kind == TwoPlayers ? 2 : 1;
        });
        // Set after the overlay is built, because its constructor restores the default settings.
        LocalConfig::isWaitUserInput = c.kind == WaitInput;
        o.Key(c.key, c.shift);
        EXPECT_EQ(o.run->Joined(), c.calls) << "key " << c.key << (c.shift ? "+shift" : "") << " state "
                                            << static_cast<int>(c.state) << " kind " << c.kind;
    }
}

// The first Return finds the panel closed and does nothing. The log is not cleared in between, so
// the single GamePause(1) at the end covers both presses: it comes from the exit question, which
// pauses the run.
TEST(PlayCtrlUI, EnterActsOnTheSelectedEntryOnlyWhileThePanelIsOpen) {
    Overlay o;
    o.Key(KeyCodes::Return);
    EXPECT_FALSE(o.BoxOpen());
    o.Key(KeyCodes::Insert);
    ASSERT_TRUE(o.ui().m_IsShow);
    o.Key(KeyCodes::Return);
    // Entry 0 (never moved) is the exit question.
    EXPECT_TRUE(o.BoxOpen());
    EXPECT_EQ(o.run->Joined(), "GamePause(1)");
}

// The arrow keys only ever open the panel, while Insert closes it when it is open. The song label
// and the runtime info take turns: the label shows with the panel closed, the info with it open.
TEST(PlayCtrlUI, ArrowKeysOpenThePanelAndInsertToggles) {
    Overlay o;
    EXPECT_FALSE(o.ui().m_IsShow);
    EXPECT_TRUE(o.Active(o.ui().m_DtxLabel));
    o.Key(KeyCodes::UpArrow);
    EXPECT_TRUE(o.ui().m_IsShow);
    o.Key(KeyCodes::DownArrow);
    EXPECT_TRUE(o.ui().m_IsShow) << "an arrow key opens an open panel again";
    EXPECT_TRUE(o.ui().m_RuntimeInfo->activeSelf());
    EXPECT_FALSE(o.Active(o.ui().m_DtxLabel));
    o.Key(KeyCodes::Insert);
    EXPECT_FALSE(o.ui().m_IsShow);
    o.Key(KeyCodes::Menu);
    EXPECT_TRUE(o.ui().m_IsShow);
}

TEST(PlayCtrlUI, PanelClosesEightSecondsAfterTheLastKeyUnlessPaused) {
    Overlay o;
    o.Key(KeyCodes::Insert);
    // Just short of the eight seconds, so the panel must still be open.
    o.app.StepFor(7.5);
    EXPECT_TRUE(o.ui().m_IsShow);
    o.Key('a');  // any key restarts the eight seconds
    // Fifteen seconds after opening but only 7.5 after the last key. Without the restart the panel
    // would have closed long ago.
    o.app.StepFor(7.5);
    EXPECT_TRUE(o.ui().m_IsShow);
    // Now 8.5 seconds after the last key, past the limit.
    o.app.StepFor(1.0);
    EXPECT_FALSE(o.ui().m_IsShow);

    o.Key(KeyCodes::Insert);
    o.Key(KeyCodes::Space);  // pause
    ASSERT_EQ(o.run->state, GameState::Pause);
    // Two and a half times the limit, to show that the closing is held off by the pause and not
    // merely late.
    o.app.StepFor(20);
    EXPECT_TRUE(o.ui().m_IsShow) << "a paused run keeps the panel open";
    o.Key(KeyCodes::Space);  // resume
    // The resume key starts a full eight seconds. The twenty spent paused do not count, or the
    // panel would close at once.
    o.app.StepFor(7.5);
    EXPECT_TRUE(o.ui().m_IsShow);
    o.app.StepFor(1.0);
    EXPECT_FALSE(o.ui().m_IsShow);
}

// At a limit the run is not called and the stored setting stays as it was, even where the run's
// own speed differs from it. A paused run refuses the change, a stopped one accepts it.
TEST(PlayCtrlUI, SpeedStaysBetweenLimitsAndIsNotChangedWhilePaused) {
    struct Case {
        float speed;
        GameState state;
        int key;
        std::string calls;
        float setting;  // LocalConfig::speed afterwards (starts at 1)
        std::string shown;
    };
    const Case cases[] = {
        {2.0f, GameState::Playing, KeyCodes::PageUp, "", 1.0f, "2.0"},
        {1.9f, GameState::Playing, KeyCodes::PageUp, "SetGameSpeed(2.0)", 2.0f, "2.0"},
        {0.5f, GameState::Playing, KeyCodes::PageDown, "", 1.0f, "0.5"},
        {0.6f, GameState::Playing, KeyCodes::PageDown, "SetGameSpeed(0.5)", 0.5f, "0.5"},
        {1.0f, GameState::Pause, KeyCodes::PageUp, "", 1.0f, "1.0"},
        {1.0f, GameState::Stoped, KeyCodes::PageUp, "SetGameSpeed(1.1)", 1.1f, "1.1"},
    };
    for (const auto& c : cases) {
        Overlay o([&](RecordingPlayRun& r) {
            r.speed = c.speed;
            r.state = c.state;
        });
        // Set to 1 after the constructor has restored the defaults, so a case that must not store
        // anything can be told by the 1 still standing there.
        LocalConfig::speed = 1.0;
        o.Key(c.key);
        EXPECT_EQ(o.run->Joined(), c.calls) << c.speed;
        EXPECT_FLOAT_EQ(static_cast<float>(LocalConfig::speed), c.setting) << c.speed;
        // The text follows the run's speed, not the setting: the first case shows 2.0 while the
        // setting is 1.
        EXPECT_EQ(o.ui().txtGameSpeed->text(), c.shown) << c.speed;
    }
}

// Unlike the game speed, a press at the limit still calls the run, with the clamped value: from
// 12, up stays at 12 and sends SetScrollSpeed(12).
TEST(PlayCtrlUI, ScrollSpeedIsClampedAndStored) {
    struct Case {
        double start;
        int key;
        double after;
    };
    for (const Case& c : {Case{12, KeyCodes::UpArrow, 12}, Case{1, KeyCodes::DownArrow, 1},
                          Case{11, KeyCodes::UpArrow, 12}, Case{2, KeyCodes::DownArrow, 1}}) {
        Overlay o;
        // Changed after the overlay was shown, so the key has to work from the stored value and
        // not from one remembered at Show.
        LocalConfig::scrollSpeed = c.start;
        o.Key(c.key);
        EXPECT_EQ(LocalConfig::scrollSpeed, c.after);
        EXPECT_EQ(o.ui().txtScrollSpeed->text(), std::to_string(static_cast<int>(c.after)));
        EXPECT_TRUE(o.run->Called("SetScrollSpeed(" + std::to_string(static_cast<int>(c.after)) + ")"));
    }
}

// The text has to be read back from the run. 495 + 10 would be 505, which the run refuses, so an
// overlay that added up by itself would show a wrong number. Down then gives 495 - 10 = 485.
TEST(PlayCtrlUI, OffsetShowsTheRunsTotalAfterTheRunDecides) {
    Overlay o([](RecordingPlayRun& r) { r.offset = 495; });
    EXPECT_EQ(o.ui().txtBgmOffset->text(), "495");
    o.Key(KeyCodes::UpArrow, true);
    EXPECT_EQ(o.ui().txtBgmOffset->text(), "495") << "the run refuses a total past 500";
    o.Key(KeyCodes::DownArrow, true);
    EXPECT_EQ(o.ui().txtBgmOffset->text(), "485");
}

TEST(PlayCtrlUI, BlindRestoresTheSwitchesAsTheyWereBeforeIt) {
    Overlay o([](RecordingPlayRun& r) {
        r.solo = true;
        r.mute = false;
        r.metronome = false;
    });
    PlayCtrlUI& ui = o.ui();
    ui.OnBlind();
    // The first argument is the blind switch. The other three match the solo, mute and metronome
    // values set above, not the ones the buttons show while blind.
    EXPECT_EQ(o.run->Joined(), "SetBlind(1,1,0,0)");
    EXPECT_TRUE(o.ShowsOn(ui.btn_blind));
    // While blind the buttons show solo off, mute on and metronome on, whatever they showed
    // before, and solo and mute take no clicks.
    EXPECT_FALSE(o.ShowsOn(ui.btn_Solo));
    EXPECT_TRUE(o.ShowsOn(ui.btn_Mute));
    EXPECT_TRUE(o.ShowsOn(ui.btn_Metronome));
    EXPECT_FALSE(ui.btn_Solo->interactable);
    EXPECT_FALSE(ui.btn_Mute->interactable);
    // Changed while blind: not what comes back.
    ui.OnMetronome();
    ui.OnBlind();
    // The same three saved values go back. This looks for one call instead of the whole log,
    // because the metronome switch in between may have logged its own.
    EXPECT_TRUE(o.run->Called("SetBlind(0,1,0,0)"));
    EXPECT_TRUE(o.run->solo);
    EXPECT_FALSE(o.run->mute);
    // Off as before the blind practice, although the switch was pressed during it.
    EXPECT_FALSE(o.run->metronome);
    EXPECT_TRUE(o.ShowsOn(ui.btn_Solo));
    EXPECT_TRUE(ui.btn_Solo->interactable);
}

// The first press saves the current view, goes to the staff and starts a selection. The second
// returns to the saved view and sets the run going again.
TEST(PlayCtrlUI, ABKeyGoesToTheStaffAndBackToTheSavedView) {
    Overlay o([](RecordingPlayRun& r) {
        r.view = GameViewMode::Mix;
        r.abSelection = true;
    });
    o.Key(KeyCodes::F1 + 9);
    // An earlier selection is switched off first; the loop stops the run.
    EXPECT_EQ(o.run->Joined(), "View(2) SetABLoop(0) SetABLoop(1)");
    EXPECT_EQ(o.run->state, GameState::Stoped);
    EXPECT_TRUE(o.ShowsOn(o.ui().btn_ABChange));
    o.run->calls.clear();
    o.Key(KeyCodes::F1 + 9);
    // View(1) is the mix view set at the start. The loop left the run stopped, so it is started
    // afresh. In the key table above, a run that was only paused gets GamePause(0) instead.
    EXPECT_EQ(o.run->Joined(), "View(1) SetBlockPause(0) GameStart");
}

// Escape opens the question, which pauses any run but a versus one. Yes leaves the room first, if
// there is one, then exits and goes home. No resumes the run only if it was not already paused
// when the question came up.
TEST(PlayCtrlUI, ExitQuestionAnswers) {
    struct Case {
        const char* name;
        GameState state;
        bool pk, photobomb;
        int answer;  // Return: yes, Escape: no
        std::string calls;
        bool playButton;  // the play button shows afterwards (else the pause button)
    };
    // The third case logs only the question's own GamePause(1): the player had paused before
    // asking, so "no" must not set the run going. A photobomb room is paused like a single run but
    // left like a versus one.
    const Case cases[] = {
        {"yes while playing", GameState::Playing, false, false, KeyCodes::Return,
         "GamePause(1) GameExit ShowHome", true},
        {"no while playing", GameState::Playing, false, false, KeyCodes::Escape, "GamePause(1) GamePause(0)",
         false},
        {"no while paused", GameState::Pause, false, false, KeyCodes::Escape, "GamePause(1)", true},
        {"versus yes", GameState::Playing, true, false, KeyCodes::Return, "LeaveRoom(1) GameExit ShowHome",
         true},
        // The versus run was never paused; resuming it changes nothing.
        {"versus no", GameState::Playing, true, false, KeyCodes::Escape, "GamePause(0)", false},
        {"photobomb yes", GameState::Playing, false, true, KeyCodes::Return,
         "GamePause(1) LeaveRoom(1) GameExit ShowHome", true},
    };
    for (const auto& c : cases) {
        Overlay o([&](RecordingPlayRun& r) {
            r.state = c.state;
            r.pk = c.pk;
            r.photobombRoom = c.photobomb;
        });
        // The overlay must hold the keys before the question, and the box must take them over
        // after it. Otherwise the answer below would go to the wrong screen.
        EXPECT_EQ(o.Top(), "PlayCtrlUI") << c.name;
        o.Key(KeyCodes::Escape);
        EXPECT_TRUE(o.BoxOpen()) << c.name;
        EXPECT_EQ(o.Top(), "MessageBox") << c.name;
        o.Key(c.answer);
        EXPECT_EQ(o.run->Joined(), c.calls) << c.name;
        EXPECT_EQ(o.Active(o.ui().btn_Play), c.playButton) << c.name;
        EXPECT_EQ(o.Active(o.ui().btn_Pause), !c.playButton) << c.name;
        // Return is the "yes" answer, the only one that leaves the run and hides the overlay.
        const bool left = c.answer == KeyCodes::Return;
        EXPECT_EQ(o.ui().gameObject().activeSelf(), !left) << c.name;
        // Staying, the overlay takes the keys again. Leaving, it may still be first in the stack
        // until the home screen shows, but keys no longer reach the run it left.
        if (left) {
            o.run->calls.clear();
            // Each of these keys would act on a live run: pause it, ask the exit question or stop
            // it. The empty log and the closed box show that all three are ignored.
            for (int key : {KeyCodes::Space, KeyCodes::Escape, KeyCodes::F1}) o.Key(key);
            EXPECT_EQ(o.run->Joined(), "") << c.name;
            EXPECT_FALSE(o.BoxOpen()) << c.name;
        } else {
            EXPECT_EQ(o.Top(), "PlayCtrlUI") << c.name;
        }
    }
}

// The question is asked for one run and answered after another has taken its place. The "yes" must
// then exit neither: the new run was never asked about, and the old one is no longer the current
// run.
TEST(PlayCtrlUI, AnAnswerOfAnEarlierRunTouchesNoLaterRun) {
    Overlay o;
    o.Key(KeyCodes::Escape);
    auto next = std::make_shared<RecordingPlayRun>();
    PlayCtrlUI::m_Run = next;
    o.Key(KeyCodes::Return);
    EXPECT_EQ(next->Joined(), "");
    EXPECT_FALSE(o.run->Called("GameExit"));
}

TEST(PlayCtrlUI, RunStateChangesSwapThePlayAndPauseButtons) {
    Overlay o;
    PlayCtrlUI& ui = o.ui();
    EXPECT_TRUE(o.Active(ui.btn_Pause));
    EXPECT_FALSE(o.Active(ui.btn_Play));
    // Called on the run itself, not through a key. No step follows either, so the buttons must
    // change through the run's listener.
    o.run->GameStop();
    EXPECT_TRUE(o.Active(ui.btn_Play));
    o.run->GameStart();
    EXPECT_TRUE(o.Active(ui.btn_Pause));
    ui.Hide();
    EXPECT_FALSE(o.run->listener) << "hiding unsubscribes";
}

// Power needs a single drum player on plain 3D lanes with a difficulty set, and no touch, spline
// or versus. The opacity slider belongs to the spline alone, the A-B button to the staff outside
// versus, and the player rows to two players. The combo goes in the staff view and with two
// players.
TEST(PlayCtrlUI, RefreshShowsThePartsThatApply) {
    struct Case {
        const char* name;
        std::function<void(RecordingPlayRun&)> set;
        int difficulty;
        bool power, alpha, combo, ab, rows;
    };
    const Case cases[] = {
        {"drum 3D", [](RecordingPlayRun&) {}, 1, true, false, true, false, false},
        {"difficulty off", [](RecordingPlayRun&) {}, 0, false, false, true, false, false},
        {"flat", [](RecordingPlayRun& r) { r.is3D = false; }, 1, false, false, true, false, false},
        {"touch", [](RecordingPlayRun& r) { r.touch = true; }, 1, false, false, true, false, false},
        {"spline", [](RecordingPlayRun& r) { r.spline = true; }, 1, false, true, true, false, false},
        {"mix", [](RecordingPlayRun& r) { r.view = GameViewMode::Mix; }, 1, false, false, true, false, false},
        {"staff", [](RecordingPlayRun& r) { r.view = GameViewMode::Staff; }, 1, false, false, false, true,
         false},
        {"staff versus", [](RecordingPlayRun& r) { r.view = GameViewMode::Staff, r.pk = true; }, 1, false,
         false, false, false, false},
        {"versus", [](RecordingPlayRun& r) { r.pk = true; }, 1, false, false, true, false, false},
        {"piano", [](RecordingPlayRun& r) { r.instrument = InstrumentType::Piano; }, 1, false, false, true,
         false, false},
        {"two players", [](RecordingPlayRun& r) { r.devices = 2; }, 1, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        Overlay o(c.set);
        // The constructor restored the defaults and has already shown the overlay, so the
        // difficulty is set here and needs a Refresh to take effect.
        LocalConfig::gameDifficulty = c.difficulty;
        o.ui().Refresh();
        PlayCtrlUI& ui = o.ui();
        EXPECT_EQ(ui.m_PowerRoot->activeSelf(), c.power) << c.name;
        EXPECT_EQ(o.Active(ui.m_BgAlphaSlider), c.alpha) << c.name;
        EXPECT_EQ(ui.m_ComboRoot->activeSelf(), c.combo) << c.name;
        EXPECT_EQ(o.Active(ui.btn_ABChange), c.ab) << c.name;
        EXPECT_EQ(ui.m_PlayerDataRoot->activeSelf(), c.rows) << c.name;
    }
}

// Collects the object and its visible descendants, each parent before its children. An inactive
// object ends the walk there, since nothing below it can show.
void Shown(const engine::GameObject& o, std::vector<const engine::GameObject*>& out) {
    if (!o.activeInHierarchy()) return;
    out.push_back(&o);
    for (size_t i = 0; i < o.childCount(); ++i) Shown(*o.GetChild(i), out);
}

TEST(PlayCtrlUI, EveryRowLabelOfThePanelHasItsControlBesideIt) {
    const std::pair<const char*, std::function<void(RecordingPlayRun&)>> cases[] = {
        {"lanes", [](RecordingPlayRun&) {}},
        {"spline lanes", [](RecordingPlayRun& r) { r.spline = true; }},
        {"staff", [](RecordingPlayRun& r) { r.view = GameViewMode::Staff; }},
    };
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        Overlay o(set);
        o.Key(KeyCodes::Insert);
        // Gives the opened panel time to settle before any positions are measured.
        o.app.StepFor(0.3);
        std::vector<const engine::GameObject*> shown;
        Shown(*o.ui().m_RightMovePanel, shown);
        int labels = 0;
        for (const engine::GameObject* label : shown) {
            if (label->name() != "Label" || !label->GetComponent<engine::Text>()) continue;
            ++labels;
            glm::vec3 c[4];
            label->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
            // A control belongs to the label's row when the height of its centre lies between the
            // label's lower edge (corner 0) and upper edge (corner 2). Only the height counts, so
            // it may stand on either side.
            const bool control = std::any_of(shown.begin(), shown.end(), [&](const engine::GameObject* g) {
                if (!g->GetComponent<engine::Slider>() && !g->GetComponent<engine::Button>()) return false;
                const float y = o.app.World().CentreOf(*g).y;
                return y > c[0].y && y < c[2].y;
            });
            EXPECT_TRUE(control) << label->GetComponent<engine::Text>()->text();
        }
        // Without a minimum the test would pass with nothing checked if no label was found, for
        // example after a rename.
        EXPECT_GE(labels, 3) << "offset, speed and scroll rows";
    }
}

// One frame marks the selection for all entries. It has to be drawn over them, and no entry may
// have a background texture of its own that looks like a second selection.
TEST(PlayCtrlUI, OnlyTheSelectionFrameMarksTheEntryEnterActsOn) {
    Overlay o;
    PlayCtrlUI& ui = o.ui();
    const engine::GameObject& frame = ui.m_SelectBG->gameObject();
    EXPECT_TRUE(frame.activeInHierarchy());
    const engine::Image* first = nullptr;
    for (engine::Button* b : {ui.btn_Return, ui.btn_Play, ui.btn_Pause, ui.btn_Stop, ui.btn_Mute,
                              ui.btn_ABChange, ui.btn_AutoPlay, ui.btn_ChangeMode}) {
        const engine::GameObject& entry = b->gameObject();
        SCOPED_TRACE(entry.name());
        // Sibling indexes can only be compared under one parent, so this is asserted before the
        // order is checked.
        ASSERT_EQ(entry.parent(), frame.parent());
        EXPECT_GT(frame.GetSiblingIndex(), entry.GetSiblingIndex()) << "drawn under the entry it marks";
        const auto* image = entry.GetComponent<engine::Image>();
        ASSERT_TRUE(image && image->sprite);
        // The first entry's texture becomes the measure for all that follow.
        if (!first) first = image;
        EXPECT_EQ(image->sprite->texture->name, first->sprite->texture->name) << "a second mark";
    }
}

// The button shows exactly one of its two states.
bool ShowsState(engine::Button* b, bool on) {
    const engine::GameObject& o = b->gameObject();
    // Stricter than ShowsOn, which looks at the "on" child alone: here the other child must be
    // hidden as well, and there may be no third.
    return o.childCount() == 2 && o.GetChild(0)->activeSelf() == !on && o.GetChild(1)->activeSelf() == on;
}

TEST(PlayCtrlUI, WriteModeShowsWhetherTheRunRecords) {
    {
        // This overlay lives in a block of its own, so its destructor has cleared the static run
        // and settings before the next one is built.
        Overlay o([](RecordingPlayRun& r) { r.writing = true; });
        EXPECT_TRUE(ShowsState(o.ui().btn_Writing, true)) << "a showing takes the run's mode";
    }
    Overlay o;
    engine::Button* writing = o.ui().btn_Writing;
    ASSERT_NE(writing, nullptr);
    EXPECT_TRUE(ShowsState(writing, false));
    o.Key(KeyCodes::Insert);
    // Time for the panel to open, so that the button can be clicked further down.
    o.app.StepFor(0.3);
    o.Key(KeyCodes::F1 + 6);
    EXPECT_TRUE(o.run->writing);
    EXPECT_TRUE(ShowsState(writing, true));
    // The click undoes what the key did, so both work the same switch on the run.
    o.app.World().Click(writing->gameObject());
    EXPECT_FALSE(o.run->writing);
    EXPECT_TRUE(ShowsState(writing, false));
    // The run refuses to record while the view is flipped: the button stays off.
    o.Key(KeyCodes::F1 + 5);
    o.Key(KeyCodes::F1 + 6);
    EXPECT_TRUE(o.run->Called("OnWriting"));
    EXPECT_TRUE(ShowsState(writing, false));
}

// The steps share one overlay and depend on their order, because a held run keeps the buttons as
// the step before left them. The fourth and the last step set the same values but expect opposite
// results: the buttons were showing before the fourth, and the fifth hid them by leaving the
// staff.
TEST(PlayCtrlUI, StaffPageButtonsFollowTheRunInTheStaffView) {
    struct Step {
        GameViewMode view;
        GameState state;
        bool hold;
        bool shown;
    };
    Overlay o([](RecordingPlayRun& r) { r.view = GameViewMode::Staff; });
    const Step steps[] = {
        {GameViewMode::Staff, GameState::Stoped, false, true},
        {GameViewMode::Staff, GameState::Playing, false, false},
        {GameViewMode::Staff, GameState::Pause, false, true},
        // Held at a chip: the buttons stay as they are.
        {GameViewMode::Staff, GameState::Pause, true, true},
        {GameViewMode::Game, GameState::Pause, true, false},
        {GameViewMode::Staff, GameState::Pause, true, false},
    };
    for (const auto& s : steps) {
        // These fields are written directly, which tells no listener. The overlay has to notice
        // the change by itself during the step below.
        o.run->view = s.view;
        o.run->state = s.state;
        o.run->blockPause = s.hold;
        o.app.Step(0.03);
        EXPECT_EQ(o.Active(o.ui().btn_StaffLeft), s.shown);
        EXPECT_EQ(o.Active(o.ui().btn_StaffRight), s.shown);
    }
}

// No key is pressed before the first checks, so the values on display can only come from Show.
TEST(PlayCtrlUI, ShowTakesTheRunsValuesAndResetsThePlayer) {
    Overlay o([](RecordingPlayRun& r) {
        r.offset = -30;
        r.speed = 1.5f;
        r.solo = true;
        r.autoPlay = true;
        r.view = GameViewMode::Mix;
    });
    PlayCtrlUI& ui = o.ui();
    EXPECT_EQ(ui.txtBgmOffset->text(), "-30");
    EXPECT_EQ(ui.txtGameSpeed->text(), "1.5");
    EXPECT_EQ(ui.txtScrollSpeed->text(), "5");
    EXPECT_EQ(ui.m_DtxLabel->text(), "EXTREME");
    EXPECT_TRUE(o.ShowsOn(ui.btn_Solo));
    EXPECT_TRUE(o.ShowsOn(ui.btn_AutoPlay));
    EXPECT_FALSE(o.ShowsOn(ui.btn_Mute));
    // In the mix view the mode button shows child 2 and not child 1.
    EXPECT_TRUE(ui.btn_ChangeMode->gameObject().GetChild(2)->activeSelf());
    EXPECT_FALSE(ui.btn_ChangeMode->gameObject().GetChild(1)->activeSelf());
    // The constructor's own Show is already out of the log. Clearing again ties ChangePlayer(0) to
    // this second one.
    o.run->calls.clear();
    ui.Show();
    EXPECT_TRUE(o.run->Called("ChangePlayer(0)"));
}

TEST(PlayCtrlUI, BackgroundOpacityIsStoredAndHandedToTheLayer) {
    Overlay o;
    o.ui().BgAlphaChanged(0.3f);
    // The expected value is the float 0.3f widened to double, about 0.30000001. Written as 0.3 it
    // would not match the stored value.
    EXPECT_DOUBLE_EQ(LocalConfig::bgAlpha, 0.3f);
    EXPECT_EQ(o.run->Joined(), "BgAlpha(0.3)");
}

}  // namespace
