// The lane scene's resources: its layout holds every part the scene looks up, the effects are
// particle effects, and every picture the layouts name is one the build drew, at the size the
// layout states (so that the headless sizes and the drawn ones agree).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/LocalConfig.h"
#include "engine/Runtime.h"
#include "engine/gl/PictureDecoder.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/layout/LayoutValidator.h"
#include "engine/render/ParticleSystem.h"
#include "engine/spline/Spline.h"
#include "game/NullGameScene.h"
#include "scenes/GameScene1.h"
#include "scenes/GameScene2.h"
#include "scenes/GameScene3.h"
#include "scenes/GameScene4.h"
#include "scenes/SceneWidgets.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/FillInEffects.h"
#include "support/TestApp.h"

namespace fs = std::filesystem;

namespace {

// Two tests walk this list: one checks and instantiates each effect, the other checks the pictures
// it names. An effect left out here is covered by neither.
const char* const kEffects[] = {"Effect/Effect01", "Effect/EffectFever", "Effect/Effect02", "Effect/Effect03",
                                "Effect/Effect04"};

// Every {"texture", "size"} of a layout, and every other texture it names.
void Pictures(const nlohmann::json& j, std::vector<std::pair<std::string, std::vector<int>>>& out) {
    // Walks the whole document depth first, so an object's own picture is recorded before those of
    // the objects nested in it. Strings, numbers and nulls match neither branch and end the
    // recursion.
    if (j.is_object()) {
        if (j.contains("texture") && j["texture"].is_string()) {
            std::vector<int> size;
            // The size stays empty when the object states none, or when its type is
            // SpriteRenderer. The entry is still recorded, so the caller checks that the picture
            // exists but compares no size. An object without a type reads as an empty string here
            // and keeps its size.
            if (j.contains("size") && j["size"].is_array() && j.value("type", "") != "SpriteRenderer") {
                for (const auto& v : j["size"]) size.push_back(v.get<int>());
            }
            out.emplace_back(j["texture"].get<std::string>(), size);
        }
        // Descends into every value whatever its key, so a texture is found however deep the
        // layout nests it.
        for (const auto& [key, value] : j.items()) Pictures(value, out);
    } else if (j.is_array()) {
        for (const auto& v : j) Pictures(v, out);
    }
}

}  // namespace

TEST(SceneResources, TheLayoutHasEveryPartTheSceneLooksUp) {
    testsupport::TestApp app;
    engine::LayoutValidator validator(app.Runtime());
    // Check returns one entry for each problem, and an empty result passes. ADD_FAILURE does not
    // stop the test, so one run reports every part that is wrong.
    for (const auto& p : validator.Check(GameScene3::kLayout, GameScene3::LayoutNeeds())) {
        ADD_FAILURE() << p.path << ": " << p.what;
    }
    // Built for a run, it binds without a complaint.
    auto& root = app.Runtime().CreateObject("GameScene3");
    ASSERT_NE(GameScene3::Create(root, nullptr), nullptr);
    // The log must hold no line at all, so even a plain message written while the scene is created
    // fails the test.
    EXPECT_TRUE(app.LogCapture().Lines().empty());
}

TEST(SceneResources, TheSplineSceneLayoutHasEveryPartTheSceneLooksUp) {
    testsupport::TestApp app;
    engine::LayoutValidator validator(app.Runtime());
    for (const auto& p : validator.Check(GameScene1::kLayout, GameScene1::LayoutNeeds())) {
        ADD_FAILURE() << p.path << ": " << p.what;
    }
    auto& root = app.Runtime().CreateObject("GameScene1");
    GameScene1* scene = GameScene1::Create(root, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(app.LogCapture().Lines().empty());
    EXPECT_EQ(scene->m_SineLines.size(), 9u);
    // An ASSERT, because the next check dereferences the spline.
    ASSERT_NE(scene->m_Spline, nullptr);
    EXPECT_GT(scene->m_Spline->Length(), 33.5f) << "a curve, longer than the straight track";
}

TEST(SceneResources, TheEffectsAreParticleEffectsNamedAsTheirNumbers) {
    testsupport::TestApp app;
    engine::LayoutValidator validator(app.Runtime());
    for (const char* path : kEffects) {
        SCOPED_TRACE(path);
        // No required parts are passed, so only the problems the validator finds in the effect's
        // layout by itself are reported.
        for (const auto& p : validator.Check(path, {})) ADD_FAILURE() << p.path << ": " << p.what;
        engine::GameObject* effect = app.Runtime().Layouts().Instantiate(path);
        ASSERT_NE(effect, nullptr);
        std::vector<engine::ParticleSystem*> systems;
        effect->GetComponentsInChildren(systems, true);
        // Without this check an effect that had no particle system would pass, because the loop
        // below would have nothing to look at.
        EXPECT_FALSE(systems.empty());
        for (auto* s : systems) EXPECT_FALSE(s->isPlaying()) << "an effect waits to be played";
    }
    EXPECT_EQ(FillInEffects::ResourceOf(1), "Effect/Effect01");
    EXPECT_EQ(FillInEffects::ResourceOf(2), "Effect/Effect02");
    // The name carries the number as two base-36 digits: 46 is 1 * 36 + 10, which gives 1 and then
    // A. Numbers below ten, as in the two checks above, look the same as in decimal.
    EXPECT_EQ(FillInEffects::ResourceOf(36 + 10), "Effect/Effect1A");
}

TEST(SceneResources, EveryPictureTheLayoutsNameIsDrawnAtItsStatedSize) {
    // Layouts are read from the source data and pictures from the build's data, so the test
    // compares what is written by hand with what the build produced.
    const fs::path source = CHIPFALL_DATA_DIR, built = CHIPFALL_BUILD_DATA_DIR;
    std::vector<std::string> layouts = {GameScene3::kLayout, GameScene1::kLayout, GameScene2::kLayout,
                                        GameScene4::kLayout, SceneWidgets::kLayout};
    for (const char* e : kEffects) layouts.emplace_back(e);
    int checked = 0;
    for (const auto& layout : layouts) {
        std::ifstream in(source / (layout + ".json"));
        // A layout file that is missing or malformed makes the parser throw, which fails the test
        // here instead of passing as a layout without pictures.
        const auto json = nlohmann::json::parse(in);
        std::vector<std::pair<std::string, std::vector<int>>> pictures;
        Pictures(json, pictures);
        for (const auto& [texture, size] : pictures) {
            SCOPED_TRACE(layout + ": " + texture);
            const fs::path file = built / (texture + ".png");
            // An ASSERT leaves the whole test, so the first missing picture also ends the checks
            // of the layouts after it. The trace names the layout and the texture.
            ASSERT_TRUE(fs::is_regular_file(file));
            std::ifstream f(file, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                             std::istreambuf_iterator<char>());
            int w = 0, h = 0;
            ASSERT_TRUE(engine::PictureDecoder::ProbeSize(bytes, w, h));
            // Pictures recorded with an empty size skip the comparison, but they have still been
            // found on disk and probed.
            if (size.size() == 2) {
                EXPECT_EQ(w, size[0]);
                EXPECT_EQ(h, size[1]);
            }
            ++checked;
        }
    }
    // A floor against passing on nothing: if the layouts changed shape and the walk found few
    // textures, the loops above would succeed without checking much. A texture named twice counts
    // twice.
    EXPECT_GT(checked, 60);
}

TEST(SceneResources, TheFactoryGivesTheSplineSceneForStyleOneAndTheDefaultOtherwise) {
    scenetest::SceneWorld world;
    runtest::ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(2, runtest::dtx::kSnare, "01");
    world.Start(chart);
    EXPECT_NE(dynamic_cast<GameScene3*>(GameRun::m_GameScene), nullptr);
    EXPECT_EQ(dynamic_cast<NullGameScene*>(GameRun::m_GameScene), nullptr);
    // The style has to be set before EnterGameScene, since the scene is chosen during the start
    // sequence.
    LocalConfig::gameStyle = 1;
    GameRunConfig options(chart.Write(world.world->SongDir(), "other.dtx"));
    ASSERT_TRUE(GameRun::EnterGameScene(options));
    // Waits only until the start sequence is over, which is enough for the scene to exist.
    // SceneWorld::Begin waits further, until the run is playing.
    ASSERT_TRUE(world.world->driver.StepUntil([] { return !GameRun::IsStarting(); }, 2));
    EXPECT_NE(dynamic_cast<GameScene1*>(GameRun::m_GameScene), nullptr);
    EXPECT_EQ(dynamic_cast<NullGameScene*>(GameRun::m_GameScene), nullptr);
    // Any other style is the default scene again.
    LocalConfig::gameStyle = 0;
    GameRunConfig again(chart.Write(world.world->SongDir(), "third.dtx"));
    ASSERT_TRUE(GameRun::EnterGameScene(again));
    ASSERT_TRUE(world.world->driver.StepUntil([] { return !GameRun::IsStarting(); }, 2));
    EXPECT_NE(dynamic_cast<GameScene3*>(GameRun::m_GameScene), nullptr);
}

TEST(SceneResources, WithoutItsLayoutThereIsNoScene) {
    // The data folder is an empty temporary one, so the scene's layout cannot be found.
    testsupport::TempDir empty;
    testsupport::TestApp app({.dataFolder = empty.Path()});
    auto& root = app.Runtime().CreateObject("GameScene3");
    EXPECT_EQ(GameScene3::Create(root, nullptr), nullptr);
    // A failed Create must not leave a half-built component on the object it was given.
    EXPECT_EQ(root.GetComponent<GameScene3>(), nullptr);
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Error,
                                          "The default lane scene cannot be built: its layout did not load"));
}

TEST(SceneResources, TheCanvasScenesAndTheWidgetsHaveEveryPartTheyLookUp) {
    testsupport::TestApp app;
    engine::LayoutValidator validator(app.Runtime());
    // The requirements are held by pointer, which relies on LayoutNeeds returning a reference to a
    // list that outlives the loop.
    const std::pair<const char*, const std::vector<engine::LayoutRequirement>*> layouts[] = {
        {GameScene2::kLayout, &GameScene2::LayoutNeeds()},
        {GameScene4::kLayout, &GameScene4::LayoutNeeds()},
        {SceneWidgets::kLayout, &SceneWidgets::LayoutNeeds()},
    };
    for (const auto& [layout, needs] : layouts) {
        SCOPED_TRACE(layout);
        for (const auto& p : validator.Check(layout, *needs)) ADD_FAILURE() << p.path << ": " << p.what;
    }
    // Without a main canvas there is nowhere to hang them.
    auto& root = app.Runtime().CreateObject("GameScene2");
    // Both scenes are tried on the same root, and each must return null and log its own message,
    // checked below.
    EXPECT_EQ(GameScene2::Create(root), nullptr);
    EXPECT_EQ(GameScene4::Create(root), nullptr);
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Error,
                                          "The flat lane scene cannot be built: there is no main canvas"));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Error,
                                          "The two-drum scene cannot be built: there is no main canvas"));
}

TEST(SceneResources, TheStartSequenceNeverChoosesTheFlatOrTheTwoDrumScene) {
    // Covers all 16 combinations of two instruments, the pk flag and the styles 0 to 3. The
    // numbers ruled out are those of GameScene2 and GameScene4, which the start sequence must not
    // reach through any of these settings.
    for (auto instrument : {InstrumentType::Drum, InstrumentType::Piano}) {
        for (bool pk : {false, true}) {
            for (int style = 0; style <= 3; ++style) {
                const int n = GameRun::ChooseSceneNumber(instrument, pk, style);
                EXPECT_NE(n, 2);
                EXPECT_NE(n, 4);
            }
        }
    }
}
