// Skins on temporary skin folders: which pictures replace which parts of a lane scene, what is
// read (open lanes only, children only for templates that have them, nothing twice), pictures that
// are missing, broken or outside the skin folder, a pass that meets a broken part, the judge
// line's nine-slice borders, and the demo skin the build makes.
#include <gtest/gtest.h>

#include "core/AppConst.h"
#include "core/LocalConfig.h"
#include "engine/gl/Screenshot.h"
#include "engine/render/SpriteRenderer.h"
#include "scenes/SceneWorld.h"
#include "scenes/skin/DemoSkin.h"
#include "scenes/skin/SkinLoader.h"
#include "scenes/skin/SkinTextureCache.h"
#include "support/TestApp.h"

namespace fs = std::filesystem;
using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(2, dtx::kSnare, "01");
    return chart;
}

void WritePicture(const fs::path& file, int w, int h) {
    engine::Picture p;
    p.width = w;
    p.height = h;
    // Every byte is the same, so the pictures differ only in size and file name, which is all
    // these tests look at.
    p.rgba.assign(static_cast<size_t>(w * h * 4), 200);
    fs::create_directories(file.parent_path());
    // In a helper, ASSERT returns from the helper only. The calling test is marked as failed but
    // runs on without the picture.
    ASSERT_TRUE(engine::Screenshot::SavePng(p, file));
}

fs::path SkinFolder(const std::string& skin) { return fs::path(AppConst::SkinPath()) / skin; }

// The texture a part draws: a skin picture is named by its file's path, the layout's own by its
// resource name.
std::string TextureOf(const engine::GameObject* part) {
    // A null part, or one without a renderer, sprite or texture, gives an empty name. FromSkin
    // then counts it as not skinned.
    const auto* r = part ? part->GetComponent<engine::SpriteRenderer>() : nullptr;
    return r && r->sprite && r->sprite->texture ? r->sprite->texture->name : std::string();
}
// Whatever is not named under GameScene/ counts as a skin picture, since the layouts' own textures
// for these parts carry that prefix. Searching backwards from position 0 is a test for the start
// of the name.
bool FromSkin(const engine::GameObject* part) {
    const std::string name = TextureOf(part);
    return !name.empty() && name.rfind("GameScene/", 0) != 0;
}

GameScene3& StartWithSkin(scenetest::SceneWorld& world, const std::string& skin, int lanes = 8) {
    // The skin has to be set before the run starts, because it is loaded during the start. Nothing
    // here sets it back, so later runs in the same test keep it.
    LocalConfig::skin = skin;
    scenetest::RunSettings settings;
    settings.lanes = lanes;
    return world.Start(Song(), settings);
}

// Wraps the loader so that done is set only after its last pass. The scene, the cache and the flag
// are references and must outlive the coroutine, while the skin name is taken by value so that the
// coroutine keeps its own copy.
engine::Task LoadAndMark(BaseGameScene& scene, SkinTextureCache& cache, std::string skin,
                         std::shared_ptr<int> alive, bool& done) {
    co_await SkinLoader::Run(scene, cache, AppConst::SkinPath(), std::move(skin), "8", alive);
    done = true;
}

// A scene of our own making for the loader alone, with templates and pads named as we like.
struct LoaderRig {
    // Declared first so that it is destroyed last, after the cache and the other members.
    testsupport::TestApp app;
    SkinTextureCache cache;
    engine::GameObject* root = nullptr;
    BaseGameScene* scene = nullptr;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    bool done = false;

    LoaderRig() {
        root = &app.Runtime().CreateObject("Scene");
        scene = &root->AddComponent<BaseGameScene>();
    }
    // Parts are made under the rig's root. Without a picture a part has no SpriteRenderer, which
    // is how a test makes one the loader cannot skin.
    engine::GameObject& Part(const std::string& name, bool withPicture = true) {
        auto& o = app.Runtime().CreateObject(name, root);
        if (withPicture) o.AddComponent<engine::SpriteRenderer>();
        return o;
    }
    // Runs the loader to its end; the frames it took.
    int Load(const std::string& skin) {
        done = false;
        scene->StartCoroutine(LoadAndMark(*scene, cache, skin, alive, done));
        int frames = 0;
        // A loader that never finishes gives up after 200 frames and returns that count, so a hang
        // shows up in the checks that follow instead of blocking the test run.
        while (!done && frames < 200) {
            app.Step(0.01);
            ++frames;
        }
        return frames;
    }
};

}  // namespace

TEST(Skins, ASkinWithOnlyTheSnarePadChangesOnlyTheSnarePad) {
    scenetest::SceneWorld world;
    WritePicture(SkinFolder("Mine") / "8Pad" / "SD.png", 4, 4);
    GameScene3& scene = StartWithSkin(world, "Mine");
    // Lane 2 is the snare, the only picture in this skin. The other seven pads must keep the
    // layout's own texture.
    for (int l = 0; l < 8; ++l) EXPECT_EQ(FromSkin(scene.m_Pads[static_cast<size_t>(l)]), l == 2) << l;
    for (engine::GameObject* t : scene.noteTemp) EXPECT_FALSE(FromSkin(t)) << t->name();
    EXPECT_FALSE(FromSkin(scene.judgeLine));
    EXPECT_EQ(TextureOf(scene.m_Pads[2]), (SkinFolder("Mine") / "8Pad" / "SD.png").string());
    // Its sprite covers the picture, centred, 100 pixels a unit.
    const auto& sprite = *scene.m_Pads[2]->GetComponent<engine::SpriteRenderer>()->sprite;
    EXPECT_EQ(sprite.rect, glm::vec4(0, 0, 4, 4));
    EXPECT_EQ(sprite.pivot, glm::vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(sprite.pixelsPerUnit, 100);
}

TEST(Skins, OnlyTheOpenLanesPadsAreReadAndASecondRunReadsNothing) {
    scenetest::SceneWorld world;
    // All eight pictures exist on disk, so a count of five below can only come from the loader
    // leaving the closed lanes alone.
    for (const char* lane : {"LC", "HH", "SD", "BD", "HT", "LT", "FT", "CY"}) {
        WritePicture(SkinFolder("Pads") / "8Pad" / (std::string(lane) + ".png"), 8, 8);
    }
    GameScene3& scene = StartWithSkin(world, "Pads", 5);
    EXPECT_EQ(world.lanes.Skins().FilesRead(), 5);
    EXPECT_FALSE(world.lanes.Skins().Contains((SkinFolder("Pads") / "8Pad" / "LC.png").string()));
    for (ELane lane : GameRun::lane5) EXPECT_TRUE(FromSkin(scene.m_Pads[static_cast<size_t>(lane)]));
    EXPECT_FALSE(FromSkin(scene.m_Pads[static_cast<size_t>(ELane::LT)]));

    // The next run with the same skin finds every picture in the cache.
    GameScene3& again = StartWithSkin(world, "Pads", 5);
    // The second run has a scene of its own, so its pads had to be given their pictures anew. With
    // the file count still at five, those came from the cache.
    EXPECT_NE(&again, &scene);
    EXPECT_EQ(world.lanes.Skins().FilesRead(), 5);
    EXPECT_TRUE(FromSkin(again.m_Pads[static_cast<size_t>(ELane::SD)]));
}

TEST(Skins, TheJudgeLineKeepsItsNinePixelEndsWhenStretched) {
    scenetest::SceneWorld world;
    // Of the 20 pixels across, 9 at each end are border, which leaves 2 in the middle to stretch.
    WritePicture(SkinFolder("Line") / "JudgeLine.png", 20, 20);
    WritePicture(SkinFolder("Line") / "JudgeLineChild.png", 30, 10);
    GameScene3& scene = StartWithSkin(world, "Line", 3);
    const auto& line = *scene.judgeLine->GetComponent<engine::SpriteRenderer>();
    ASSERT_TRUE(FromSkin(scene.judgeLine));
    // Only the two side borders are set, so the line is cut into ends and a middle but not split
    // by height.
    EXPECT_EQ(line.sprite->border, glm::vec4(9, 0, 9, 0));
    EXPECT_EQ(line.drawMode, engine::SpriteRenderer::DrawMode::Sliced);
    // At three lanes the line is 2.94 units wide. The fixed ends take 0.18 of that and the middle
    // fills the other 2.76.
    EXPECT_NEAR(line.DrawSize().x, 2.94f, 1e-4) << "stretched to the track's width";
    // 9 pixels at 100 a unit stay 0.09 units at each end of any width.
    EXPECT_FLOAT_EQ(line.sprite->border.x / line.sprite->pixelsPerUnit, 0.09f);
    const auto& child = *scene.judgeLineChild->GetComponent<engine::SpriteRenderer>();
    EXPECT_TRUE(FromSkin(scene.judgeLineChild));
    // The child picture has no borders, so the nine pixel ends belong to the line itself only.
    EXPECT_EQ(child.sprite->border, glm::vec4(0, 0, 0, 0));
}

TEST(Skins, MissingBrokenAndOutsidePicturesLeaveTheLayoutsOwn) {
    scenetest::SceneWorld world;
    // The file exists under the right name but holds text, so the lookup succeeds and the decoding
    // fails. That is a different path from a picture that is simply absent.
    testsupport::WriteFile(SkinFolder("Broken") / "8Key" / "Snare.png", "not a picture");
    WritePicture(SkinFolder("Broken") / "8Key" / "BassDrum.png", 6, 2);
    // A real picture placed just outside the skin's own folder, so the refusal further down is due
    // to where it lies and not to a missing file.
    WritePicture(fs::path(AppConst::SkinPath()) / "Outside.png", 4, 4);
    GameScene3& scene = StartWithSkin(world, "Broken");
    EXPECT_FALSE(FromSkin(scene.noteTemp[2])) << "a picture that does not decode";
    EXPECT_TRUE(world.LogHas("Skin picture"));
    // Template 3 is the bass drum, which comes after the broken snare. One bad picture must not
    // end the pass.
    EXPECT_TRUE(FromSkin(scene.noteTemp[3])) << "the next template still gets its picture";

    // A skin name that leaves the skin folder reads nothing.
    for (const char* name : {"..", "../Skin", "/tmp"}) {
        EXPECT_FALSE(SkinLoader::PicturePath(AppConst::SkinPath(), name, "8Key/Snare.png")) << name;
    }
    // The skin name is valid here and the picture's own path is what climbs out of the folder, so
    // both parts of the path have to be checked.
    EXPECT_FALSE(SkinLoader::PicturePath(AppConst::SkinPath(), "Broken", "../Outside.png"));
    // Names match whatever their letter case on the disk.
    EXPECT_EQ(SkinLoader::PicturePath(AppConst::SkinPath(), "broken", "8key/bassdrum.png"),
              (SkinFolder("Broken") / "8Key" / "BassDrum.png").string());
}

TEST(Skins, ChildPicturesAreReadOnlyForTemplatesThatHaveChildren) {
    LoaderRig rig;
    engine::GameObject& plain = rig.Part("Snare");
    engine::GameObject& withChild = rig.Part("Cymbal");
    rig.app.Runtime().CreateObject("Glint", &withChild).AddComponent<engine::SpriteRenderer>();
    // The loader takes its templates from this list and finds their pictures by object name, so
    // the rig's parts carry the names of the files below.
    rig.scene->noteTemp = {&plain, &withChild};
    for (const char* f : {"Snare.png", "SnareChild.png", "Cymbal.png", "CymbalChild.png"}) {
        WritePicture(SkinFolder("Kids") / "8Key" / f, 4, 4);
    }
    const int frames = rig.Load("Kids");
    // Four files lie on disk and three are read: Snare, Cymbal and CymbalChild. SnareChild is
    // never opened, because the Snare template has no child to put it on.
    EXPECT_EQ(rig.cache.FilesRead(), 3);
    EXPECT_FALSE(rig.cache.Contains((SkinFolder("Kids") / "8Key" / "SnareChild.png").string()));
    EXPECT_TRUE(FromSkin(&plain));
    EXPECT_TRUE(FromSkin(withChild.GetChild(0)));
    // One picture a frame at most.
    EXPECT_GE(frames, 3);
}

TEST(Skins, APartThatCannotTakeAPictureEndsOnlyItsPass) {
    LoaderRig rig;
    engine::GameObject& first = rig.Part("HiHatClose");
    // Made without a SpriteRenderer, and placed between two good templates to show what happens
    // before and after it.
    engine::GameObject& broken = rig.Part("Snare", false);
    engine::GameObject& after = rig.Part("BassDrum");
    rig.scene->noteTemp = {&first, &broken, &after};
    // The pads are indexed by lane, so the list has all eight places even though only the bass
    // drum's is filled. That lane is also the only open one, so the empty places are not needed.
    rig.scene->m_Pads.assign(8, nullptr);
    engine::GameObject& pad = rig.Part("PadBD");
    rig.scene->m_Pads[static_cast<size_t>(ELane::BD)] = &pad;
    rig.scene->openLanes = {ELane::BD};
    for (const char* f : {"8Key/HiHatClose.png", "8Key/Snare.png", "8Key/BassDrum.png", "8Pad/BD.png"}) {
        WritePicture(SkinFolder("Half") / f, 4, 4);
    }
    rig.Load("Half");
    EXPECT_TRUE(FromSkin(&first));
    // BassDrum.png exists and its template could take it, so the only reason it is not applied is
    // the broken template before it. This differs from a picture that does not decode, after which
    // the pass goes on.
    EXPECT_FALSE(FromSkin(&after)) << "the templates' pass stopped at the broken one";
    EXPECT_TRUE(FromSkin(&pad)) << "the pads' pass still ran";
    const auto lines = rig.app.LogCapture().Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.text.find("the note templates stop here") != std::string::npos;
    }));
}

TEST(Skins, TheBuiltInLookReadsNoFileAndTheDemoSkinReplacesEveryPart) {
    scenetest::SceneWorld world;
    // Passes the setting's own current value, so the run keeps whatever skin a fresh test app
    // starts with.
    GameScene3& builtIn = StartWithSkin(world, LocalConfig::skin);
    EXPECT_EQ(world.lanes.Skins().FilesRead(), 0);
    EXPECT_FALSE(FromSkin(builtIn.m_Pads[0]));

    const fs::path packaged = fs::path(CHIPFALL_BUILD_DATA_DIR) / DemoSkin::kFolder;
    // The result is the number of skins copied: one into the fresh skin folder, then none because
    // the skin is already there.
    EXPECT_EQ(DemoSkin::InstallMissing(packaged, AppConst::SkinPath()), 1);
    EXPECT_EQ(DemoSkin::InstallMissing(packaged, AppConst::SkinPath()), 0) << "an installed skin stays";
    GameScene3& scene = StartWithSkin(world, "Sunset");
    for (engine::GameObject* t : scene.noteTemp) {
        EXPECT_TRUE(FromSkin(t)) << t->name();
        // Every note template of the lane scene has a child, so each one needs two pictures.
        EXPECT_TRUE(FromSkin(t->GetChild(0))) << t->name();
    }
    for (engine::GameObject* pad : scene.m_Pads) EXPECT_TRUE(FromSkin(pad)) << pad->parent()->name();
    EXPECT_TRUE(FromSkin(scene.judgeLine));
    EXPECT_TRUE(FromSkin(scene.judgeLineChild));
    // The 17 note templates take two pictures each, the pads 8 and the judge line with its child
    // 2, which makes 44. The first run read none, so the whole count belongs to this one.
    EXPECT_EQ(world.lanes.Skins().FilesRead(), 17 * 2 + 8 + 2);
}

TEST(Skins, TheSplineLaneSceneTakesTheDemoSkinOnEveryPart) {
    scenetest::SceneWorld world;
    const fs::path packaged = fs::path(CHIPFALL_BUILD_DATA_DIR) / DemoSkin::kFolder;
    DemoSkin::InstallMissing(packaged, AppConst::SkinPath());
    // Set by hand because StartWithSkin starts the default lane scene, not the spline one.
    LocalConfig::skin = "Sunset";
    GameScene1& scene = world.StartSpline(Song());
    // Fixes the number of templates first, so the loop below cannot pass on an empty or shortened
    // list.
    ASSERT_EQ(scene.noteTemp.size(), 17u);
    for (engine::GameObject* t : scene.noteTemp) {
        EXPECT_TRUE(FromSkin(t)) << t->name();
        EXPECT_TRUE(FromSkin(t->GetChild(0))) << t->name();
    }
    for (engine::GameObject* pad : scene.m_Pads) EXPECT_TRUE(FromSkin(pad)) << pad->parent()->name();
    EXPECT_TRUE(FromSkin(scene.judgeLine));
    EXPECT_TRUE(FromSkin(scene.judgeLineChild));
}
