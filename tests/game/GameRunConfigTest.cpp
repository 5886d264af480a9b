// Play-run options taken from the song entry and the settings, with the speeds kept within what
// the in-game controls allow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/LocalConfig.h"
#include "game/GameRunConfig.h"

namespace {

// Each test writes the static LocalConfig settings, builds a GameRunConfig from a Folder, and
// compares the fields the constructor filled in. The settings are shared by the whole process, so
// the fixture restores the defaults before and after each test, and no test sees values left by
// another. Inside a loop the setting must be written before the config is constructed, since the
// case is checked on that new object. Song supplies the song entry, whose metro text is the only
// part that varies.
class GameRunConfigTest : public ::testing::Test {
protected:
    void SetUp() override { LocalConfig::RestoreDefaults(); }
    void TearDown() override { LocalConfig::RestoreDefaults(); }

    // With the default empty metro the song asks for no metronome, so isMetronome then follows
    // LocalConfig::isMetro alone.
    static Folder Song(const char* metro = "") {
        Folder song(FolderType::Song);
        song.title = "Neon Steps";
        song.dtxFullPath = "/songs/neon/bas.dtx";
        song.metro = metro;
        return song;
    }
};

TEST_F(GameRunConfigTest, CopiesTheSettings) {
    // Every switch set against its constructor default, so a field copied from the wrong setting
    // or not at all shows.
    LocalConfig::speed = 1.5;
    LocalConfig::scrollSpeed = 7;
    LocalConfig::volume = 0.25;
    LocalConfig::isNoBG = true;
    LocalConfig::bMute = false;
    LocalConfig::bAutoPlay = true;
    LocalConfig::bTouch = true;
    LocalConfig::b3D = true;
    LocalConfig::isShowBarLine = false;
    LocalConfig::isShowLaneLine = false;
    LocalConfig::isShowBgMask = false;
    LocalConfig::isPhotobomb = false;
    LocalConfig::isStrictHH = false;
    LocalConfig::isPointer = false;
    LocalConfig::isMetro = true;
    LocalConfig::isSkipEmptyBar = true;
    LocalConfig::isWaitUserInput = true;
    LocalConfig::gameViewMode = 2;
    LocalConfig::deviceNumber = 3;
    LocalConfig::laneNumber = 5;
    // Negative, so that a lost sign or a clamp at zero would show.
    LocalConfig::midiOffset = -35;

    const GameRunConfig c(Song());
    EXPECT_EQ(c.song.title, "Neon Steps");
    EXPECT_EQ(c.song.dtxFullPath, "/songs/neon/bas.dtx");
    // 1.5, 7 and 0.25 have exact float values and lie inside the allowed ranges, so neither the
    // narrowing from double nor the clamping changes them and an exact comparison holds.
    EXPECT_EQ(c.speed, 1.5f);
    EXPECT_EQ(c.scrollSpeed, 7.0f);
    EXPECT_EQ(c.volume, 0.25f);
    // A table with names, so that a failing row prints which field is wrong. isBlueBG and isRedDot
    // are expected on although isShowBgMask and isPointer are off, and isCheat is on together with
    // auto play.
    struct Flag {
        const char* name;
        bool value, expected;
    };
    const Flag flags[] = {
        {"isPK", c.isPK, false},
        {"isNoBG", c.isNoBG, true},
        {"isMute", c.isMute, false},
        {"isCheat", c.isCheat, true},
        {"isTouch", c.isTouch, true},
        {"isAutoPlay", c.isAutoPlay, true},
        {"is3D", c.is3D, true},
        {"isShowBarLine", c.isShowBarLine, false},
        {"isShowLaneLine", c.isShowLaneLine, false},
        {"isShowBgMask", c.isShowBgMask, false},
        {"isPhotobomb", c.isPhotobomb, false},
        {"isStrictHH", c.isStrictHH, false},
        {"isBlueBG", c.isBlueBG, true},
        {"isPointer", c.isPointer, false},
        {"isRedDot", c.isRedDot, true},
        {"isMetronome", c.isMetronome, true},
        {"isSkipEmptyBar", c.isSkipEmptyBar, true},
        {"isWaitUserInput", c.isWaitUserInput, true},
    };
    for (const auto& f : flags) EXPECT_EQ(f.value, f.expected) << f.name;
    EXPECT_EQ(c.gameViewMode, GameViewMode::Staff);
    EXPECT_EQ(c.deviceNumber, 3);
    EXPECT_EQ(c.laneNumber, 5);
    EXPECT_EQ(c.midiInOffset_ms, -35);
    EXPECT_TRUE(c.roomID.empty());
    EXPECT_TRUE(c.otherNickname.empty());
}

TEST_F(GameRunConfigTest, BlueBackgroundAndRedDotStayOn) {
    // Both values are tried on the two neighbouring settings, so a field that merely followed one
    // of them would fail in one of the passes.
    for (bool setting : {false, true}) {
        LocalConfig::isShowBgMask = setting;
        LocalConfig::isPointer = setting;
        const GameRunConfig c(Song());
        EXPECT_TRUE(c.isBlueBG);
        EXPECT_TRUE(c.isRedDot);
    }
}

TEST_F(GameRunConfigTest, TheSongsMetroMarkTurnsTheMetronomeOn) {
    struct Case {
        const char* metro;
        bool setting, expected;
    };
    // The mark is compared without regard to case but as a whole: "oN" counts, while "on " and
    // "onn" do not. It can only switch the metronome on; with the setting true, "off" and "" leave
    // it on.
    const Case cases[] = {
        {"on", false, true},   {"ON", false, true}, {"On", false, true},   {"oN", false, true},
        {"off", false, false}, {"", false, false},  {"yes", false, false}, {"on ", false, false},
        {"onn", false, false}, {"off", true, true}, {"", true, true},
    };
    for (const auto& k : cases) {
        LocalConfig::isMetro = k.setting;
        EXPECT_EQ(GameRunConfig(Song(k.metro)).isMetronome, k.expected)
            << "metro \"" << k.metro << "\" with the setting " << k.setting;
    }
}

TEST_F(GameRunConfigTest, SpeedsStayWithinTheControlsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The same row type serves all three tables below; its speed member then holds the expected
    // scroll speed or volume.
    struct Case {
        double setting;
        float speed;
        const char* why;
    };
    // Values are limited to 0.5 to 2.0 and rounded to tenths. 1.25 is 12.5 tenths, a tie that goes
    // to the even 12 and gives 1.2; 0.77 is 7.7 tenths and gives 0.8. Anything not finite becomes
    // the default 1.0, so minus infinity does not end at the slowest speed.
    const Case speeds[] = {
        {1.0, 1.0f, "the default"},
        {0.3, 0.5f, "below the slowest"},
        {2.5, 2.0f, "above the fastest"},
        {1.0 + 0.1 + 0.1, 1.2f, "steps that drifted off a tenth"},
        {1.25, 1.2f, "half a step goes to the even tenth"},
        {0.77, 0.8f, "a hand-edited value goes to the nearest tenth"},
        {nan, 1.0f, "not a number"},
        {inf, 1.0f, "infinite"},
        {-inf, 1.0f, "minus infinite"},
    };
    for (const auto& k : speeds) {
        SCOPED_TRACE(k.why);
        LocalConfig::speed = k.setting;
        EXPECT_EQ(GameRunConfig(Song()).speed, k.speed);
    }
    // The range is 1 to 12. Infinity gives the default 2, not 12, so the test for finite values
    // has to come before the clamp.
    const Case scrolls[] = {
        {2.0, 2.0f, "the default"}, {0.0, 1.0f, "below the slowest"}, {13.0, 12.0f, "above the fastest"},
        {-40.0, 1.0f, "negative"},  {12.0, 12.0f, "the fastest"},     {nan, 2.0f, "not a number"},
        {inf, 2.0f, "infinite"},
    };
    for (const auto& k : scrolls) {
        SCOPED_TRACE(k.why);
        LocalConfig::scrollSpeed = k.setting;
        EXPECT_EQ(GameRunConfig(Song()).scrollSpeed, k.speed);
    }
    const Case volumes[] = {
        {0.5, 0.5f, "the default"},
        {-0.2, 0.0f, "below silence"},
        {1.5, 1.0f, "above full"},
        {nan, 0.5f, "not a number"},
    };
    for (const auto& k : volumes) {
        SCOPED_TRACE(k.why);
        LocalConfig::volume = k.setting;
        EXPECT_EQ(GameRunConfig(Song()).volume, k.speed);
    }
}

TEST_F(GameRunConfigTest, AnUnknownViewModeShowsTheLanes) {
    // Numbers without a mode, on either side of 0 to 2, fall back to Game instead of being cast to
    // an enum value that does not exist.
    const std::pair<int, GameViewMode> cases[] = {
        {0, GameViewMode::Game}, {1, GameViewMode::Mix},   {2, GameViewMode::Staff},
        {3, GameViewMode::Game}, {-1, GameViewMode::Game},
    };
    for (const auto& [setting, mode] : cases) {
        LocalConfig::gameViewMode = setting;
        EXPECT_EQ(GameRunConfig(Song()).gameViewMode, mode) << "setting " << setting;
    }
}

}  // namespace
