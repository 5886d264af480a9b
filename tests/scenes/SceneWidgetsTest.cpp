// The in-scene widgets: the digit number's places and drops, the combo billboard's two
// placements and its sway, and the touch pads named by their pad numbers.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "charts/EnumConverter.h"
#include "engine/FrameLoop.h"
#include "engine/Runtime.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Rotation.h"
#include "scenes/ComboScript.h"
#include "scenes/EventTouch.h"
#include "scenes/SceneWidgets.h"
#include "scenes/SceneWorld.h"
#include "scenes/ScoreAnim.h"
#include "scenes/parts/TouchPadMap.h"
#include "support/TestApp.h"

namespace {

// The x of each shown digit, units first, and the digit it shows.
std::vector<std::pair<float, int>> Shown(const ScoreAnim& w) {
    std::vector<std::pair<float, int>> out;
    // The list is ordered units first, so the result is too. Digit objects are kept for reuse when
    // a number gets shorter, so the inactive ones have to be skipped.
    for (const auto* r : w.numList) {
        if (!r->gameObject().activeSelf()) continue;
        // The digit is recovered by finding which of the ten number sprites the renderer holds. If
        // none matches it stays at -1, which equals no expected digit and so fails the comparison.
        int digit = -1;
        for (int d = 0; d < 10; ++d) {
            if (r->sprite == w.m_NumSprite[static_cast<size_t>(d)]) digit = d;
        }
        out.emplace_back(r->transform().localPosition().x, digit);
    }
    return out;
}

}  // namespace

TEST(ScoreDigits, TheDigitsStandCentredSeventyApartWithTheUnitsRightmost) {
    struct Case {
        const char* text;
        std::vector<std::pair<float, int>> shown;
    };
    // With n digits the units stand at (n - 1) * 35 and each higher place is 70 further left. For
    // "1234" that gives 105, 35, -35 and -105; a single digit stands at 0.
    const Case cases[] = {
        {"7", {{0, 7}}},
        {"42", {{35, 2}, {-35, 4}}},
        {"105", {{70, 5}, {0, 0}, {-70, 1}}},
        {"1234", {{105, 4}, {35, 3}, {-35, 2}, {-105, 1}}},
        {"1,2x3", {{70, 3}, {0, 2}, {-70, 1}}},  // what is not a digit is left out
        {"", {}},
    };
    testsupport::TestApp app;
    SceneWidgets w = SceneWidgets::Create(nullptr);
    ASSERT_NE(w.digits, nullptr);
    // One widget serves all the cases in turn, so a shorter text after a longer one also checks
    // that the spare digits are hidden. The empty text must hide them all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        w.digits->Init(c.text);
        EXPECT_FALSE(w.digits->gameObject().activeSelf()) << "Init leaves the widget hidden";
        EXPECT_EQ(Shown(*w.digits), c.shown);
        // Looks at the hidden digits as well as the shown ones.
        for (const auto* r : w.digits->numList) EXPECT_EQ(r->transform().localPosition().y, 0) << "no drop";
    }
}

TEST(ScoreDigits, OnlyChangedDigitsDropAndFewerDigitsReuseTheObjects) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    SceneWidgets w = SceneWidgets::Create(nullptr);
    ScoreAnim& digits = *w.digits;
    digits.gameObject().SetActive(true);
    digits.Init("109");
    // Init hides the widget, so it has to be shown again before the change.
    digits.gameObject().SetActive(true);
    // From 109 to 110 the units go from 9 to 0 and the tens from 0 to 1, while the hundreds keep
    // their 1. Index 0 of the list is the units.
    digits.ChangeNum("110");
    ASSERT_EQ(digits.numList.size(), 3u);
    // Read before any frame has run, so a dropping digit is still exactly at its starting height.
    EXPECT_EQ(digits.numList[0]->transform().localPosition().y, digits.DGHeight) << "9 to 0 drops";
    EXPECT_EQ(digits.numList[1]->transform().localPosition().y, digits.DGHeight) << "0 to 1 drops";
    EXPECT_EQ(digits.numList[2]->transform().localPosition().y, 0) << "the 1 stays";
    // Steps a little past the drop time, so that the last frame of the drop is certain to be over.
    rt.StepFor(digits.DGTime + 0.05);
    for (const auto* r : digits.numList) EXPECT_NEAR(r->transform().localPosition().y, 0, 1e-5);

    digits.ChangeNum("1234");
    // Both counts are taken at four digits, the longest number so far. Going down to two and back
    // up to four must change neither.
    const size_t objects = digits.numList.size();
    const size_t children = digits.gameObject().childCount();
    digits.ChangeNum("56");
    EXPECT_EQ(digits.numList.size(), objects);
    EXPECT_EQ(digits.gameObject().childCount(), children) << "none destroyed";
    EXPECT_EQ(Shown(digits), (std::vector<std::pair<float, int>>{{35, 6}, {-35, 5}}));
    digits.ChangeNum("7890");
    EXPECT_EQ(digits.numList.size(), objects) << "the four are used again";
    EXPECT_EQ(digits.gameObject().childCount(), children);
}

TEST(ComboBillboard, TheFlatViewFollowsTheSecondCameraAndNeverTurns) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    SceneWidgets w = SceneWidgets::Create(nullptr);
    ComboScript& b = *w.billboard;
    // Starts from a place and a turn that differ from the expected result on x, z and rotation, so
    // each has to be set by the call. The height of 120 is the part that must be kept.
    b.transform().SetLocalPosition({10, 120, 5});
    b.transform().SetLocalRotation(engine::scene::Euler(0, 30, 0));
    w.billboard->m_Camera2->transform().SetLocalPosition({3.5f, 0, 0});
    b.On3D(false);
    EXPECT_EQ(b.transform().localPosition(), glm::vec3(3.5f, 120, 0));
    w.billboard->m_Camera2->transform().SetLocalPosition({9, 0, 0});
    // Lets a second of frames pass after the camera has moved, so a billboard that kept following
    // it or began to sway would show here.
    rt.StepFor(1.0);
    EXPECT_EQ(b.transform().localPosition(), glm::vec3(3.5f, 120, 0)) << "the x taken at the call";
    // A w of 1 or -1 is no rotation at all, since a quaternion and its negative are the same turn.
    // The 30 degrees set above would leave about 0.966.
    EXPECT_NEAR(std::abs(b.transform().localRotation().w), 1, 1e-6);
}

TEST(ComboBillboard, ThePerspectiveViewFacesTheCameraAndSwaysTenDegreesEveryTwoHundredSteps) {
    testsupport::TestApp app;
    SceneWidgets w = SceneWidgets::Create(nullptr);
    ComboScript& b = *w.billboard;
    b.On3D(true);
    EXPECT_EQ(b.transform().localPosition(), ComboScript::kPerspectivePlace);
    // The rotation after each fixed step, and where the sway turns back.
    std::vector<int> turns;
    std::vector<glm::quat> turned;
    int dir = b.m_Dir;
    for (int step = 0; step < 1500; ++step) {
        // Called by hand instead of through the frame loop, so one pass is exactly one fixed step.
        // Over 1500 steps the sway turns back near 700, 900, 1100 and 1300, which gives several
        // full swings to measure.
        b.FixedUpdate();
        turned.push_back(b.transform().localRotation());
        // The rotation has already been stored for this step, so the recorded step number is also
        // its index in the list of rotations.
        if (b.m_Dir != dir) turns.push_back(step);
        dir = b.m_Dir;
    }
    ASSERT_GE(turns.size(), 3u);
    // First one way until the phase passes 0.7 (700 steps at 0.001 a step), then 200 steps a swing.
    EXPECT_NEAR(turns[0], 700, 2);
    for (size_t i = 1; i < turns.size(); ++i) {
        EXPECT_NEAR(turns[i] - turns[i - 1], 200, 2);
        // The turn between two turning points, about the billboard's own vertical axis.
        const glm::quat a = turned[static_cast<size_t>(turns[i - 1])],
                        c = turned[static_cast<size_t>(turns[i])];
        // Taking the inverse of the earlier rotation first expresses the turn in the billboard's
        // own axes, not the world's.
        const glm::quat d = glm::inverse(a) * c;
        // The angle is twice the arc cosine of |w|; for 10 degrees, w is cos 5, about 0.9962.
        // Capping at 1 keeps rounding from handing acos a value outside its range, which would
        // give NaN.
        EXPECT_NEAR(glm::degrees(2 * std::acos(std::min(1.0f, std::abs(d.w)))), 10, 0.2);
        // The y part equals the length of the whole vector part only when x and z are zero, that
        // is, when the axis is y.
        EXPECT_NEAR(std::abs(d.y), glm::length(glm::vec3(d.x, d.y, d.z)), 1e-4) << "about its own y";
    }
    // Ties the step counts to time: at 0.02 s a step, a swing of 200 steps lasts 4 seconds.
    EXPECT_FLOAT_EQ(static_cast<float>(engine::FrameLoop::kFixedDeltaTime), 0.02f);
}

TEST(NumberedTouchPads, APadNamedByItsNumberSendsThatPadAndAnyOtherNameNothing) {
    // Only the plain decimal form of a pad number counts. The table tries one past the last pad, a
    // negative number, a leading zero, a trailing space and a pad's letter name, and all must give
    // no pad.
    const std::pair<const char*, std::optional<EPad>> names[] = {
        {"0", EPad::HH},      {"2", EPad::BD},      {"8", EPad::RD},      {"10", EPad::HP},
        {"11", std::nullopt}, {"-1", std::nullopt}, {"02", std::nullopt}, {"BD", std::nullopt},
        {"", std::nullopt},   {"2 ", std::nullopt},
    };
    for (const auto& [name, pad] : names) EXPECT_EQ(TouchPadMap::PadOfNumber(name), pad) << name;

    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    // The run settings mute by default; this test listens for pad sounds, so it turns that off.
    settings.mute = false;
    world.Start(runtest::ChartBuilder().Bpm(120).Bgm(1), settings);
    SceneWidgets w = SceneWidgets::Create(nullptr);
    ASSERT_EQ(w.pads.size(), 11u);
    auto& rt = world.world->app.Runtime();
    // A pad named by letters, which PadOfNumber refuses, so pressing it must stay silent.
    auto& odd = rt.CreateObject("BD").AddComponent<EventTouch>();
    for (EventTouch* pad : {w.pads[2], w.pads[8], &odd}) {
        SCOPED_TRACE(pad->gameObject().name());
        // Cleared before each press, so the sounds counted below belong to this pad alone.
        world.world->trace.Clear();
        engine::PointerEventData e;
        pad->OnPointerDown(e);
        world.world->driver.Step();
        const auto sounds = world.world->trace.Starting("Sound.PlayDrumPad");
        if (pad == &odd) {
            EXPECT_TRUE(sounds.empty());
        } else {
            const auto channel =
                EnumConverter::EchannelFromPad(*TouchPadMap::PadOfNumber(pad->gameObject().name()));
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds[0], "Sound.PlayDrumPad -1 " + std::to_string(static_cast<int>(channel)));
        }
    }
}
