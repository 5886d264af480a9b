// The scripted player's states on the fake clock: preparing, playing at a speed, pausing,
// seeking, the end, failures and refusals, and a movie replaced by the next one. The screens'
// headless tests stand on it, so it must keep the real player's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "engine/video/FakeVideoPlayer.h"
#include "support/TestApp.h"

namespace {

using engine::EVideoState;
using engine::FakeVideoPlayer;
using testsupport::TempDir;
using testsupport::WriteFile;

// Two movies of 3 s: "a" prepares in 0.1 s, "slow" in 0.5 s; "broken" fails while preparing.
struct Rig {
    TempDir dir;
    // Declared before the player, which is built on it: members are initialised in the order they
    // are declared. Do moves the player's time only by advancing this clock.
    engine::FakeClock clock;
    // The script for a file without one of its own, here a.mp4: length, preparation time, frame
    // rate and an error text, where an empty text lets the preparation succeed.
    FakeVideoPlayer player{clock, {3.0, 0.1, 30.0, ""}};
    std::string events;

    Rig() {
        // The files must exist because a missing one is refused at Open. What they contain does
        // not matter here: length, frame rate and outcome come from the scripts.
        for (const char* name : {"a.mp4", "slow.mp4", "broken.mp4"}) WriteFile(dir / name, "movie");
        player.Script(dir / "slow.mp4", {3.0, 0.5, 30.0, ""});
        player.Script(dir / "broken.mp4", {3.0, 0.1, 30.0, "unrecognized file format"});
        // Each handler appends its word and a space, so the string records the order and number of
        // events as well as their kind. The lambdas hold `this`, so a Rig has to stay where it was
        // built.
        player.SetHandlers({[this] { events += "prepared "; }, [this] { events += "ended "; },
                            [this](const std::string& why) { events += "failed(" + why + ") "; }});
    }

    // "open NAME", "play", "pause", "stop", "seek S", "speed X", "wait S" (frames of 0.05 s).
    void Do(const std::string& op) {
        std::istringstream in(op);
        // play, pause and stop leave arg empty. seek, speed and wait need a number in it, since
        // std::stod throws when it finds none.
        std::string verb, arg;
        in >> verb >> arg;
        if (verb == "open") {
            // The result is dropped here: a refused file shows in the state and in the failure
            // handler's text instead.
            player.Open(dir / arg);
        } else if (verb == "play") {
            player.Play();
        } else if (verb == "pause") {
            player.Pause();
        } else if (verb == "stop") {
            player.Stop();
        } else if (verb == "seek") {
            player.Seek(std::stod(arg));
        } else if (verb == "speed") {
            player.SetSpeed(std::stod(arg));
        } else if (verb == "wait") {
            // Rounded, not cut: a quotient can come out just under the whole number, as 0.15 /
            // 0.05 does in doubles, and a plain cast would then lose a frame. "wait 0.1" gives 2
            // updates and "wait 3.5" gives 70.
            for (int i = 0, n = static_cast<int>(std::lround(std::stod(arg) / 0.05)); i < n; ++i) {
                // Time has to move before the update that is to see it; the other way round, each
                // wait would end one frame short.
                clock.Advance(0.05);
                player.Update();
            }
        } else {
            // FAIL returns from Do alone, so the test records the failure and still goes on to its
            // next step.
            FAIL() << "unknown step " << op;
        }
    }
};

// One operation with the state and the position in seconds expected right after it, before any
// further update runs.
struct Step {
    const char* op;
    EVideoState state;
    double position;
};

TEST(FakeVideoPlayer, FollowsItsStateTable) {
    struct Case {
        std::vector<Step> steps;
        const char* events;
        const char* why;
    };
    using S = EVideoState;
    // In the first case, 1 s at speed 1 reaches 1.0, the speed change itself moves nothing, and 1
    // s more at 1.5 adds 1.5 to give 2.5. The slow movie needs 0.5 s but is replaced after 0.2 s;
    // the later wait runs past its time and must bring no second "prepared".
    const Case cases[] = {
        {{{"open a.mp4", S::Preparing, 0},
          {"wait 0.1", S::Prepared, 0},
          {"play", S::Playing, 0},
          {"wait 1", S::Playing, 1.0},
          {"speed 1.5", S::Playing, 1.0},
          {"wait 1", S::Playing, 2.5},
          {"pause", S::Paused, 2.5},
          {"wait 1", S::Paused, 2.5}},
         "prepared ",
         "prepared paused at the start, then played at its speed until paused"},
        {{{"open a.mp4", S::Preparing, 0},
          {"play", S::Preparing, 0},
          {"wait 0.1", S::Playing, 0},
          {"wait 0.5", S::Playing, 0.5}},
         "prepared ",
         "a play asked for while preparing starts once prepared"},
        {{{"open a.mp4", S::Preparing, 0},
          {"play", S::Preparing, 0},
          {"pause", S::Preparing, 0},
          {"wait 0.1", S::Prepared, 0}},
         "prepared ",
         "a pause while preparing takes the play back"},
        {{{"open a.mp4", S::Preparing, 0},
          {"seek 2", S::Preparing, 2},
          {"wait 0.1", S::Prepared, 2},
          {"play", S::Playing, 2},
          {"wait 0.5", S::Playing, 2.5}},
         "prepared ",
         "a seek while preparing is where the movie starts"},
        {{{"open a.mp4", S::Preparing, 0},
          {"wait 0.1", S::Prepared, 0},
          {"play", S::Playing, 0},
          {"wait 3.5", S::Ended, 3},
          {"play", S::Ended, 3},
          {"seek 1", S::Paused, 1},
          {"play", S::Playing, 1},
          {"wait 0.5", S::Playing, 1.5}},
         "prepared ended ",
         "the end keeps the last frame; play does not restart it, a seek back leaves it paused"},
        {{{"open a.mp4", S::Preparing, 0},
          {"wait 0.1", S::Prepared, 0},
          {"seek 99", S::Ended, 3},
          {"wait 0.05", S::Ended, 3},
          {"seek -5", S::Paused, 0}},
         "prepared ended ",
         "seeks are clamped to the movie; at the end it ends"},
        {{{"open a.mp4", S::Preparing, 0},
          {"wait 0.1", S::Prepared, 0},
          {"play", S::Playing, 0},
          {"wait 0.5", S::Playing, 0.5},
          {"stop", S::Idle, 0},
          {"play", S::Idle, 0},
          {"seek 1", S::Idle, 0},
          {"wait 0.5", S::Idle, 0}},
         "prepared ",
         "stop closes the movie; nothing plays until the next open"},
        {{{"open slow.mp4", S::Preparing, 0},
          {"wait 0.2", S::Preparing, 0},
          {"open a.mp4", S::Preparing, 0},
          {"wait 0.1", S::Prepared, 0},
          {"wait 0.5", S::Prepared, 0}},
         "prepared ",
         "a second movie replaces the first, whose preparation is dropped"},
        {{{"open broken.mp4", S::Preparing, 0},
          {"play", S::Preparing, 0},
          {"wait 0.1", S::Error, 0},
          {"play", S::Error, 0},
          {"wait 0.5", S::Error, 0}},
         "failed(unrecognized file format) ",
         "a movie that cannot be prepared never plays"},
        {{{"open missing.mp4", S::Error, 0},
          {"wait 0.05", S::Error, 0},
          {"open a.mp4", S::Preparing, 0},
          {"wait 0.1", S::Prepared, 0}},
         "failed(no such movie file: ",
         "a refused file fails at the next update, and the next open starts afresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new rig for each case, so that no speed, open movie or recorded event carries over
        // from the one before.
        Rig rig;
        for (const Step& s : c.steps) {
            rig.Do(s.op);
            // States are compared by name so that a failure prints words. Making one side a
            // std::string compares the text, not two pointers.
            EXPECT_EQ(VideoStateName(rig.player.State()), std::string(VideoStateName(s.state))) << s.op;
            // The position is reached in many small steps of 0.05 s, which is not exact in binary,
            // hence the tolerance.
            EXPECT_NEAR(rig.player.Position(), s.position, 1e-6) << s.op;
        }
        // Only the beginning is compared: the refusal's message goes on after the part given in
        // the table, and the handler closes it with a bracket.
        EXPECT_EQ(rig.events.substr(0, std::string(c.events).size()), c.events);
    }
}

TEST(FakeVideoPlayer, ShowsFramesAtTheMoviesRateAndSpeed) {
    Rig rig;
    rig.Do("open a.mp4");
    EXPECT_EQ(rig.player.FramesShown(), 0u) << "nothing before it is prepared";
    EXPECT_EQ(rig.player.Duration(), 0) << "no duration before it is prepared";
    rig.Do("wait 0.1");
    EXPECT_EQ(rig.player.FramesShown(), 1u) << "the first frame once prepared";
    EXPECT_EQ(rig.player.Duration(), 3.0);
    rig.Do("play");
    rig.Do("wait 1");
    EXPECT_EQ(rig.player.FrameIndex(), 30) << "30 frames a second";
    // One frame from the preparation plus 20 updates. Each update moves the movie 1.5 frames, so
    // it lands on a new one every time but skips some: 21 shown while the index reaches 30.
    EXPECT_EQ(rig.player.FramesShown(), 21u) << "one new frame each update of 0.05 s";
    rig.Do("speed 2");
    rig.Do("wait 0.5");
    // 0.5 s at speed 2 adds 1 s to the position, so 2.0 s at 30 frames a second is frame 60. The
    // 10 updates also bring the count to 31, which the pause below must not change.
    EXPECT_EQ(rig.player.FrameIndex(), 60) << "twice as fast at speed 2";
    rig.Do("pause");
    rig.Do("wait 0.5");
    EXPECT_EQ(rig.player.FramesShown(), 31u) << "no new frame while paused";
    rig.Do("play");
    rig.Do("wait 5");
    // 3 s at 30 frames a second make 90 frames, numbered 0 to 89. The wait runs well past the end,
    // and the index must not reach 90.
    EXPECT_EQ(rig.player.FrameIndex(), 89) << "the last frame stays";
    rig.Do("stop");
    EXPECT_EQ(rig.player.FrameIndex(), -1) << "nothing is shown after a stop";
}

TEST(FakeVideoPlayer, KeepsSpeedsWithinLimits) {
    Rig rig;
    struct Case {
        double set;
        double speed;
        const char* why;
    };
    // The order of the rows matters, as one player takes them all: the ignored values expect the
    // 1.5 that the first row left behind.
    const Case cases[] = {
        {1.5, 1.5, "a speed in range"},
        {0, 1.5, "zero is ignored"},
        {-2, 1.5, "a negative speed is ignored"},
        {std::numeric_limits<double>::quiet_NaN(), 1.5, "NaN is ignored"},
        {std::numeric_limits<double>::infinity(), 1.5, "infinity is ignored"},
        {1000, 100, "clamped to the fastest"},
        {0.001, 0.01, "clamped to the slowest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rig.player.SetSpeed(c.set);
        EXPECT_EQ(rig.player.Speed(), c.speed);
    }
}

TEST(FakeVideoPlayer, HandlersSeeOnlyTheMovieTheyBelongTo) {
    Rig rig;
    // The background layer's way: seek to the start time and play once prepared.
    int prepared = 0;
    // This replaces the rig's own handlers, so from here on events can only receive "ended ". The
    // handler calls back into the player while Update is still running, which the player must
    // allow.
    rig.player.SetHandlers({[&] {
                                ++prepared;
                                rig.player.Seek(1.5);
                                rig.player.Play();
                            },
                            [&] { rig.events += "ended "; },
                            {}});
    rig.Do("open a.mp4");
    rig.Do("wait 0.1");
    EXPECT_EQ(rig.player.State(), EVideoState::Playing);
    // Still exactly the start time: the handler runs in the last update of the wait, so no time
    // has been played yet.
    EXPECT_NEAR(rig.player.Position(), 1.5, 1e-9);

    // A movie prepared past its end has "prepared" and "ended" waiting together; a prepared
    // handler that opens the next movie drops the first one's end.
    rig.player.SetHandlers({[&] {
                                // The count goes on from the first movie, so 2 is the movie opened
                                // below. Preparing slow.mp4 would make it 3 and open nothing more.
                                if (++prepared == 2) rig.player.Open(rig.dir / "slow.mp4");
                            },
                            [&] { rig.events += "ended "; },
                            {}});
    rig.Do("open a.mp4");
    // Past the 3 s of the movie and asked for while it is still preparing, so that it is already
    // at its end when prepared.
    rig.Do("seek 10");
    rig.Do("wait 0.1");
    EXPECT_EQ(rig.events, "");
    // slow.mp4 was opened during the last update and needs 0.5 s, so it cannot be prepared yet.
    EXPECT_EQ(rig.player.State(), EVideoState::Preparing);
    EXPECT_EQ(rig.player.File().filename(), "slow.mp4");
}

}  // namespace
