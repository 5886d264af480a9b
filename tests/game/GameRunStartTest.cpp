// The start sequence and the scene factory: which scene a run gets, the skin and perspective
// choices, the order of the steps behind the curtain, versus and touch runs, piano songs, and the
// starts that are refused.
#include <gtest/gtest.h>

#include "charts/DTXLoader.h"
#include "core/AppConst.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "engine/text/TextFormat.h"
#include "game/GameLogic.h"
#include "game/GameRules.h"
#include "game/NullGameScene.h"
#include "game/RunFakes.h"
#include "support/MidiWriter.h"
#include "support/RecordingGameScene.h"
#include "support/RecordingServices.h"
#include "support/TestApp.h"

using runtest::ChartBuilder;
using runtest::RunWorld;
namespace dtx = runtest::dtx;

namespace {

// One small chart serves every drum test here. In DTX text each pair of characters is one slot, so
// "0101" gives two snare chips and "01" gives one bass drum chip, with the backing track as the
// one sound to load.
ChartBuilder DrumChart() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(1, dtx::kSnare, "0101").Chips(2, dtx::kBassDrum, "01");
    return chart;
}

// Starts the sequence and steps frames until it has ended.
void StartAndFinish(RunWorld& world, const GameRunConfig& options) {
    // A fatal assertion leaves this helper alone and not the test that called it, so a failed
    // start returns to the caller as usual. Tests that go on to use the scene therefore check it
    // for null first.
    ASSERT_TRUE(GameRun::EnterGameScene(options));
    // The sequence also ends when a start fails on the way, so reaching this point does not mean
    // that a run exists.
    ASSERT_TRUE(world.driver.StepUntil([] { return !GameRun::IsStarting(); }, 2.0));
}

// Gives null both when there is no scene and when the current scene is of another type.
testsupport::RecordingGameScene* Scene() {
    return dynamic_cast<testsupport::RecordingGameScene*>(GameRun::m_GameScene);
}

}  // namespace

// The conditions are ranked: piano decides first, then versus, then style 1, and what is left
// falls to scene 3.
TEST(SceneFactory, ChoosesTheSceneByInstrumentVersusAndStyle) {
    struct Case {
        InstrumentType instrument;
        bool isPK;
        int gameStyle;
        int number;
        const char* why;
    };
    // Rows that meet several conditions prove the ranking. Piano with versus and style 1 could be
    // 6, 5 or 1 and must be 6; drums with versus and style 1 must be 5.
    const Case cases[] = {
        {InstrumentType::Piano, false, 0, 6, "piano song"},
        {InstrumentType::Piano, true, 1, 6, "piano beats versus and style"},
        {InstrumentType::Drum, true, 1, 5, "versus whatever the style"},
        {InstrumentType::Drum, false, 1, 1, "spline lanes by style"},
        {InstrumentType::Drum, false, 0, 3, "default lanes"},
        {InstrumentType::Drum, false, 2, 3, "any other style"},
        {InstrumentType::Unknown, false, 0, 3, "a chart that read as nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GameRun::ChooseSceneNumber(c.instrument, c.isPK, c.gameStyle), c.number);
    }
}

// Calls the factory directly, without the start sequence, to check the links it leaves between
// run, logic and scene for each drum number.
TEST(SceneFactory, DrumNumbersGetTheDrumLogicAndARecordingSceneOnTheirObject) {
    for (int number = 1; number <= 5; ++number) {
        SCOPED_TRACE(number);
        RunWorld world;
        auto options = world.Options(DrumChart());
        options.scrollSpeed = 4;
        auto run = world.MakeRun(options);
        BaseScene* scene = GameRun::CreateGameScene(number, *run, options);
        auto* headless = dynamic_cast<testsupport::RecordingGameScene*>(scene);
        ASSERT_NE(headless, nullptr);
        EXPECT_EQ(headless->SceneNumber(), number);
        EXPECT_EQ(headless->gameObject().name(), "GameScene" + std::to_string(number));
        // Casting the address yields null for a wrong logic type, which the next assertion
        // reports; casting the reference would throw instead.
        auto* logic = dynamic_cast<GameLogic*>(&run->Logic(LogicType::Game));
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(scene->m_Logic, logic);
        EXPECT_EQ(logic->m_Run, run.get());
        EXPECT_EQ(headless->openLanes, run->openLanes);
        // The option counts from zero: speed 4 must become a factor of 4 + 1 = 5.
        EXPECT_FLOAT_EQ(logic->TargetScrollSpeedDrums(), 5 * GameRun::SCROLL_FACTOR)
            << "the options' scroll speed";
        // The scene has been initialised by the time the factory returns it, so the steps that
        // follow may rely on that.
        EXPECT_EQ(headless->Ops().front(), "Init");
    }
}

TEST(SceneFactory, WithoutLaneScenesDrumNumbersGetTheNullSceneOfTheirNumber) {
    for (int number = 1; number <= 5; ++number) {
        SCOPED_TRACE(number);
        RunWorld world;
        // The typed null tells Install which service is meant, as a bare nullptr carries no
        // interface type. It has to happen before CreateGameScene looks for that service.
        RunServices::Install(static_cast<IRunScenes*>(nullptr));
        auto options = world.Options(DrumChart());
        options.laneNumber = 5;
        auto run = world.MakeRun(options);
        BaseScene* scene = GameRun::CreateGameScene(number, *run, options);
        auto* null = dynamic_cast<NullGameScene*>(scene);
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(dynamic_cast<testsupport::RecordingGameScene*>(scene), nullptr) << "it records nothing";
        EXPECT_EQ(null->SceneNumber(), number);
        // Number 1 is the one that style 1 selects, so the null scene must answer like the spline
        // scene it replaces.
        EXPECT_EQ(null->IsSplineLaneScene(), number == 1);
        // Lane number 5 in the options must arrive as the five-lane set, even in a scene that
        // shows nothing.
        EXPECT_EQ(null->openLanes, GameRun::lane5);
    }
}

// The piano logic holds a pointer to its view, so the scene has to exist before the logic is
// initialised. Without piano mode the factory must still return a scene and a logic that are
// linked to each other.
TEST(SceneFactory, PianoNumberInitsTheSceneBeforeTheLogic) {
    for (bool withPiano : {true, false}) {
        SCOPED_TRACE(withPiano ? "piano mode" : "no piano mode");
        RunWorld world;
        world.modes.withPiano = withPiano;
        auto options = world.Options(DrumChart());
        options.scrollSpeed = 3;
        auto run = world.MakeRun(options);
        BaseScene* scene = GameRun::CreateGameScene(6, *run, options);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(dynamic_cast<BaseGameScene*>(scene), nullptr) << "the piano scene is no lane scene";
        BaseGameLogic& logic = run->Logic(LogicType::Game);
        EXPECT_EQ(scene->m_Logic, &logic);
        EXPECT_EQ(logic.m_Run, run.get());
        if (withPiano) {
            const auto piano = world.modes.piano.lock();
            // The address of the logic is never null, so this equality also proves that the lock
            // succeeded before piano is used.
            ASSERT_EQ(piano.get(), &logic);
            EXPECT_EQ(piano->view, scene);
            EXPECT_LT(world.trace.IndexOf("Modes.CreatePianoScene"), world.trace.IndexOf("Piano.Init 3"));
        }
    }
}

// An unknown number must leave the run as it was: a null result, a logged error and no logic put
// into the slot. The values sit just outside the range on both sides, plus a negative one.
TEST(SceneFactory, NumberOutsideOneToSixGivesNoScene) {
    for (int number : {0, 7, -1}) {
        RunWorld world;
        auto options = world.Options(DrumChart());
        auto run = world.MakeRun(options);
        EXPECT_EQ(GameRun::CreateGameScene(number, *run, options), nullptr);
        EXPECT_TRUE(world.app.LogCapture().Contains(
            engine::LogType::Error, "There is no play scene number " + std::to_string(number)));
        // Logic returns a reference, so the slot cannot be tested for null. A logic whose m_Run is
        // unset is the sign that nothing was installed.
        EXPECT_EQ(run->Logic(LogicType::Game).m_Run, nullptr) << "the Game slot keeps its bare logic";
    }
}

// The song's skin is a request, and the player's configured skin is the answer whenever that
// request does not hold.
TEST(SceneFactory, SongSkinIsUsedOnlyWhenItNamesAFolderUnderTheSkinFolder) {
    struct Case {
        const char* songSkin;
        const char* chosen;
        const char* why;
    };
    // "Neon/../Neon" leads to a folder that exists and is still turned down, so existence is not
    // enough: the text must be a single folder name. "notes.txt" is the reverse, a plain name that
    // exists but is no folder.
    const Case cases[] = {
        {"Neon", "Neon", "the song's skin exists"},
        {"Missing", "Default", "no such folder"},
        {"", "Default", "the song names none"},
        {"..", "Default", "not a folder name"},
        {"Neon/../Neon", "Default", "a path, not a name"},
        {"notes.txt", "Default", "a file, not a folder"},
    };
    RunWorld world;
    std::filesystem::create_directories(std::filesystem::path(AppConst::SkinPath()) / "Neon");
    testsupport::WriteFile(std::filesystem::path(AppConst::SkinPath()) / "notes.txt", "x");
    // This is the fallback the table expects, so it must be set before the first choice is made.
    LocalConfig::skin = "Default";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Folder song(FolderType::Song);
        song.skin = c.songSkin;
        EXPECT_EQ(GameRun::ChooseSkin(song), c.chosen);
    }
}

// The result has three states, because a song that says nothing usable must be told apart from one
// that says false.
TEST(SceneFactory, SongPerspectiveValueReadsAsABooleanOrNothing) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    };
    // Case and surrounding spaces are ignored, so " false " reads as false, but no other spellings
    // count: "yes" and "1" give nothing.
    const Case cases[] = {{"true", true},        {"False", false},   {"TRUE", true},     {" false ", false},
                          {"yes", std::nullopt}, {"", std::nullopt}, {"1", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GameRun::ParseBool(c.text), c.value);
    }
}

TEST(StartSequence, SoloStartRunsItsStepsInOrderBehindTheCurtain) {
    RunWorld world;
    // A curtain that takes some frames makes the sequence really wait, so steps that ran too early
    // would show up in the order.
    world.screens.curtainFrames = 2;
    // Staff mode is on so that its creation and its start appear in the trace and can be placed
    // among the other steps.
    world.modes.withStaff = true;
    LocalConfig::skin = "Default";
    auto options = world.Options(DrumChart());
    StartAndFinish(world, options);

    const auto run = GameRun::m_Run;
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetGameState(), GameState::Playing);
    EXPECT_EQ(world.screens.overlayRun.lock(), run);
    EXPECT_EQ(world.sound.loadedFolder, world.SongDir().string());
    ASSERT_EQ(world.sound.loadedSounds.size(), 1u);
    EXPECT_EQ(world.sound.loadedSounds[0].strFileName, "bgm.wav");
    EXPECT_TRUE(EventCenter::ContainsKey(EventKey::PadEvent)) << "listening from the common part on";

    // Order matters here: the home screen goes after the sounds are loaded, and the music is
    // prepared before the curtain opens on the running game.
    const std::vector<std::string> order{"LoadingSong.Hide",
                                         "LoadingUI.Show Normal ''",
                                         "LoadingUI.Down",
                                         "PlayCtrlUI.SetRun",
                                         "Modes.CreateStaffLogic",
                                         "Sound.LoadSound",
                                         "Sound.LoadDefaultSound 22kHz",
                                         "HomeUI.Hide",
                                         "PlayCtrlUI.Show",
                                         "Staff.GameStart",
                                         "Sound.InitMusic",
                                         "LoadingUI.Hide",
                                         "LoadingUI.Up"};
    // Starting at -1 lets the first call sit at index 0. A call that is absent has a negative
    // index and so fails the comparison too; other calls may lie between the listed ones.
    int last = -1;
    for (const auto& call : order) {
        const int at = world.trace.IndexOf(call);
        EXPECT_GT(at, last) << call;
        last = at;
    }
    ASSERT_NE(Scene(), nullptr);
    auto ops = Scene()->Ops();
    // How many updates are recorded depends on the frames stepped, so they are dropped to leave
    // the one-time calls.
    std::erase_if(ops, [](const std::string& op) { return op == "_FixedUpdate" || op == "_Update"; });
    // Guards the begin() + 3 below, which would run past the end of a shorter list.
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 3),
              (std::vector<std::string>{"Init", "LoadSkin", "On3D"}));
    const auto calls = Scene()->Calls();
    const auto skin =
        std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == "LoadSkin"; });
    ASSERT_NE(skin, calls.end());
    EXPECT_EQ(skin->text, "Default|8");
    // A solo run without touch must not get this call; the touch test further down expects it as
    // the last one.
    EXPECT_EQ(Scene()->Count("ComeDown"), 0);
}

TEST(StartSequence, AStoredSkinIsOnlyEverAFolderNameUnderTheSkinFolder) {
    struct Case {
        const char* stored;
        const char* loaded;
    };
    // No skin folder is created in this test, so the rows turn on the form of the stored name:
    // anything with a slash, a backslash or just ".." falls back to Default.
    const Case cases[] = {{"Neon", "Neon|8"},
                          {"../Neon", "Default|8"},
                          {"a/b", "Default|8"},
                          {"..\\x", "Default|8"},
                          {"..", "Default|8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        RunWorld world;
        LocalConfig::skin = c.stored;
        auto options = world.Options(DrumChart());
        StartAndFinish(world, options);
        ASSERT_NE(Scene(), nullptr);
        const auto calls = Scene()->Calls();
        const auto skin =
            std::find_if(calls.begin(), calls.end(), [](const auto& call) { return call.op == "LoadSkin"; });
        ASSERT_NE(skin, calls.end());
        EXPECT_EQ(skin->text, c.loaded);
    }
}

// The configured tone set must reach the loader, and the 22kHz set of the plain start must not be
// loaded as well.
TEST(StartSequence, RunStartKeepsThePlayersToneSet) {
    RunWorld world;
    LocalConfig::toneQuality = "11kHz";
    auto options = world.Options(DrumChart());
    StartAndFinish(world, options);
    EXPECT_GE(world.trace.IndexOf("Sound.LoadDefaultSound 11kHz"), 0);
    EXPECT_LT(world.trace.IndexOf("Sound.LoadDefaultSound 22kHz"), 0) << "the default set over the choice";
}

TEST(StartSequence, OldRunGoesOnlyOnceTheCurtainIsDown) {
    RunWorld world;
    StartAndFinish(world, world.Options(DrumChart()));
    // A weak pointer watches the old run without keeping it alive; a shared one would make the
    // expiry check below fail.
    const std::weak_ptr<GameRun> old = GameRun::m_Run;
    // This pointer is kept for comparison and must not be followed once the old scene is gone.
    BaseScene* const oldScene = GameRun::m_GameScene;

    // With three curtain frames, the single step below lands while the curtain is still on its way
    // down.
    world.screens.curtainFrames = 3;
    ASSERT_TRUE(GameRun::EnterGameScene(world.Options(DrumChart(), "second.dtx")));
    world.driver.Step();
    EXPECT_EQ(GameRun::m_Run, old.lock()) << "still the old run while the curtain comes down";
    EXPECT_EQ(GameRun::m_GameScene, oldScene);
    ASSERT_TRUE(world.driver.StepUntil([] { return !GameRun::IsStarting(); }, 2.0));
    EXPECT_TRUE(old.expired());
    ASSERT_NE(GameRun::m_Run, nullptr);
    EXPECT_EQ(GameRun::m_Run->songInfo.title, "second.dtx");
    // Both runs use scene 3 and hence the same object name, so finding the new scene's object
    // shows that the old one no longer answers to it.
    EXPECT_EQ(world.app.Runtime().Find("GameScene3"), &GameRun::m_GameScene->gameObject());
}

// A start is refused from the moment EnterGameScene accepts one until the sequence ends, and the
// refusal must not disturb the start in progress.
TEST(StartSequence, SecondStartWhileOneRunsIsRefused) {
    RunWorld world;
    world.screens.curtainFrames = 2;
    ASSERT_TRUE(GameRun::EnterGameScene(world.Options(DrumChart())));
    EXPECT_TRUE(GameRun::IsStarting());
    EXPECT_FALSE(GameRun::EnterGameScene(world.Options(DrumChart(), "other.dtx")));
    EXPECT_TRUE(world.app.LogCapture().Contains(engine::LogType::Warning,
                                                "A play run is starting already; this start is refused"));
    ASSERT_TRUE(world.driver.StepUntil([] { return !GameRun::IsStarting(); }, 2.0));
    // One call and not two: the refused start did not run even its first step.
    EXPECT_EQ(world.trace.Count("LoadingSong.Hide"), 1);
    EXPECT_EQ(GameRun::m_Run->songInfo.title, "song.dtx");
    StartAndFinish(world, world.Options(DrumChart(), "later.dtx"));
    EXPECT_EQ(GameRun::m_Run->songInfo.title, "later.dtx") << "a start after the sequence is taken";
}

// EnterGameScene still accepts these starts, since the chart is read inside the sequence. The
// failure then has to undo the loading screen, leave no run behind and tell the player the file
// and the reason.
TEST(StartSequence, AChartThatCannotBeReadStartsNoRunAndSaysWhichAndWhy) {
    struct Case {
        const char* name;
        bool removed;
        std::string bytes;
        const char* reason;
    };
    // The large file is one byte over the limit, the smallest size that must be refused. In the
    // last row, channel 03 of a DTX chart holds a hexadecimal tempo, and "0G" is not a hexadecimal
    // number.
    const Case cases[] = {
        {"gone.dtx", true, "", "ChartMissing"},
        {"empty.dtx", false, "", "ChartUndecodable"},
        {"huge.dtx", false, std::string(Kessaro::DTXLoader::kMaxChartBytes + 1, '#'), "ChartTooLarge"},
        {"bad-tempo.dtx", false, "#00112: 01\n#00103: 0G\n", "ChartMalformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunWorld world;
        // The dialog texts come from this component, so it must exist before the start that shows
        // the dialog.
        world.app.Runtime().CreateObject("Language").AddComponent<Language>();
        testsupport::RecordingServices services;
        // The options begin with a readable chart, which is then deleted or overwritten, so the
        // file's state is the one thing that differs from a normal start.
        auto options = world.Options(DrumChart(), c.name);
        if (c.removed) {
            std::filesystem::remove(options.song.dtxFullPath);
        } else {
            testsupport::WriteFile(options.song.dtxFullPath, c.bytes);
        }
        StartAndFinish(world, options);

        EXPECT_EQ(GameRun::m_Run, nullptr) << "no run without a chart";
        EXPECT_LT(world.trace.IndexOf("PlayCtrlUI.SetRun"), 0);
        EXPECT_LT(world.trace.IndexOf("HomeUI.Hide"), 0) << "the start screen stays";
        EXPECT_LT(world.trace.IndexOf("PlayCtrlUI.Show"), 0);
        EXPECT_GE(world.trace.IndexOf("LoadingUI.Up"), 0) << "the curtain opens again";
        ASSERT_EQ(services.screens.dialogs.size(), 1u);
        const auto& dialog = services.screens.dialogs[0];
        // Checked on its own because two empty texts would also compare equal in the title check.
        EXPECT_FALSE(Language::Get("SongFileError").empty());
        EXPECT_EQ(dialog.title, Language::Get("SongFileError"));
        // Shifting right by 20 turns the byte limit into mebibytes. Both limits are passed
        // whatever the reason, so one call serves all the texts.
        const std::string reason = engine::FormatText(
            Language::Get(c.reason), Kessaro::DTXLoader::kMaxChartBytes >> 20, Kessaro::DTXLoader::kMaxChips);
        EXPECT_FALSE(Language::Get(c.reason).empty());
        EXPECT_EQ(dialog.des,
                  engine::FormatText(Language::Get("SongFileUnreadable"), options.song.dtxFullPath, reason));
        EXPECT_EQ(dialog.type, MessageBoxType::Done);
    }
    RunWorld world;
    world.app.Runtime().CreateObject("Language").AddComponent<Language>();
    // Walks the loader's own key list, so a reason added there without a text fails here even if
    // no chart above provokes it.
    for (const auto key : Kessaro::DTXLoader::kErrorKeys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Language::Get(std::string(key)).empty()) << "every reason has its text";
    }
}

TEST(StartSequence, NoStartWithoutTheServersGameConfiguration) {
    RunWorld world;
    // Clears the configuration after the world is set up, leaving it as the one thing the start
    // lacks.
    GameRules::Reset();
    EXPECT_FALSE(GameRun::EnterGameScene(world.Options(DrumChart())));
    EXPECT_FALSE(GameRun::IsStarting());
    EXPECT_TRUE(world.app.LogCapture().Contains(
        engine::LogType::Error, "The game configuration has not arrived; the play run does not start"));
    // Stepping on for a while shows that the refusal is final and no step was left to run later.
    world.driver.StepFor(0.2);
    EXPECT_TRUE(world.trace.Calls().empty());
    EXPECT_EQ(GameRun::m_Run, nullptr);
}

// A versus start ends its sequence with the run stopped and no music, reports that it is ready,
// and plays once GameStart is called from outside.
TEST(StartSequence, VersusRunWaitsForTheServersReadyNotice) {
    for (bool photobomb : {true, false}) {
        SCOPED_TRACE(photobomb ? "photobomb" : "versus");
        RunWorld world;
        // Style 1 would give a solo run scene 1, so scene 5 below proves that versus wins in the
        // full sequence as well.
        LocalConfig::gameStyle = 1;
        auto options = world.Options(DrumChart());
        options.isPK = true;
        // Both rounds are versus runs; the flag changes the kind named on the loading screen,
        // while scene, state and waiting stay the same.
        options.isPhotobomb = photobomb;
        options.otherNickname = "Rival";
        StartAndFinish(world, options);
        EXPECT_TRUE(
            world.trace.Has(std::string("LoadingUI.Show ") + (photobomb ? "Photobomb" : "PK") + " 'Rival'"));
        ASSERT_NE(Scene(), nullptr);
        EXPECT_EQ(Scene()->SceneNumber(), 5);
        EXPECT_EQ(GameRun::m_Run->GetGameState(), GameState::Stoped);
        EXPECT_FALSE(world.trace.Has("Sound.InitMusic"));
        EXPECT_EQ(world.trace.Calls().back(), "VS.ReadyToWork");
        GameRun::m_Run->GameStart();  // the ready notice
        EXPECT_EQ(GameRun::m_Run->GetGameState(), GameState::Playing);
    }
}

TEST(StartSequence, TouchRunUsesPerspectiveAndEndsWithComeDown) {
    RunWorld world;
    auto options = world.Options(DrumChart());
    options.isTouch = true;
    // In a solo or versus run this value would switch the perspective off, which makes it a real
    // test of the touch rule.
    options.song.is3D = "false";
    StartAndFinish(world, options);
    ASSERT_NE(Scene(), nullptr);
    const auto calls = Scene()->Calls();
    const auto on3D = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == "On3D"; });
    ASSERT_NE(on3D, calls.end());
    EXPECT_TRUE(on3D->flag) << "the song's value does not reach a touch run";
    EXPECT_EQ(calls.back().op, "ComeDown");
}

// A readable song value replaces the run's setting, and an unreadable one leaves it alone, in solo
// and versus alike.
TEST(StartSequence, SongPerspectiveValueOverridesTheRunsOwn) {
    struct Case {
        const char* songValue;
        bool setting, isPK, expected;
    };
    // In the first four rows the song says the opposite of the setting and wins. In the last two
    // "yes" reads as nothing, so the setting true stays.
    const Case cases[] = {
        {"False", true, false, false}, {"False", true, true, false}, {"TRUE", false, false, true},
        {"TRUE", false, true, true},   {"yes", true, false, true},   {"yes", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.songValue) + (c.isPK ? " versus" : " solo"));
        RunWorld world;
        auto options = world.Options(DrumChart());
        options.song.is3D = c.songValue;
        options.is3D = c.setting;
        options.isPK = c.isPK;
        StartAndFinish(world, options);
        // Checked on the run and again in the scene's On3D call, because the two must agree for
        // the picture to match the run.
        EXPECT_EQ(GameRun::m_Run->is3D, c.expected);
        ASSERT_NE(Scene(), nullptr);
        const auto calls = Scene()->Calls();
        const auto on3D =
            std::find_if(calls.begin(), calls.end(), [](const auto& x) { return x.op == "On3D"; });
        ASSERT_NE(on3D, calls.end());
        EXPECT_EQ(on3D->flag, c.expected);
    }
}

TEST(StartSequence, PianoSongGetsThePianoSceneAndNoNotationLogic) {
    RunWorld world;
    world.modes.withPiano = true;
    // Staff mode is available on purpose: the missing staff logic below is then due to the piano
    // song and not to a mode that is switched off.
    world.modes.withStaff = true;
    const auto bytes = testsupport::MidiWriter(0, 480).NoteOn(0, 1, 60).NoteOff(480, 1, 60).Build();
    // The string is built from an iterator range because MIDI data contains zero bytes, at which a
    // C string would end.
    testsupport::WriteFile(world.SongDir() / "piano.mid", std::string(bytes.begin(), bytes.end()));
    Folder song(FolderType::Song);
    song.dtxFullPath = (world.SongDir() / "piano.mid").string();
    StartAndFinish(world, GameRunConfig(song));

    // The options never mention an instrument, so this value comes from the song file itself, and
    // the scene and input checks below depend on it.
    ASSERT_EQ(GameRun::m_Run->instrumentType, InstrumentType::Piano);
    EXPECT_TRUE(world.trace.Has("Modes.CreatePianoScene"));
    EXPECT_FALSE(world.trace.Has("Modes.CreateStaffLogic"));
    EXPECT_EQ(GameRun::m_Run->Logic(LogicType::Staff).m_Run, nullptr)
        << "the Staff slot keeps its bare logic";
    // A piano run listens for MIDI input in place of the pad input that the drum run registers.
    EXPECT_TRUE(EventCenter::ContainsKey(EventKey::MidiEvent));
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::PadEvent));
    EXPECT_TRUE(world.trace.Has("Piano.GameStart"));
}
