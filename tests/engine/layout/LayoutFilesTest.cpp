// Layout resources: a layout loads by path and builds under a parent, a missing one loads as
// nothing with one error, and the validator reports every path, component and reference a
// loader asks for that a layout lacks, over a broken layout made here and over every layout
// shipped in data/.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/layout/LayoutValidator.h"
#include "engine/render/SpriteRenderer.h"
#include "support/TestApp.h"

namespace {

using engine::LayoutRequirement;

// What each layout's loader looks up; a new layout adds its loader's list here.
const std::map<std::string, std::vector<LayoutRequirement>>& Requirements() {
    static const std::map<std::string, std::vector<LayoutRequirement>> kNeeds = {
        {"Prefab/Sample/LaneSample",
         {{"", "Animation"},
          {"Drum", "SpriteRenderer"},
          {"Fore", "BoxCollider"},
          {"Judge/miss", ""},
          {"Judge/good", ""},
          {"Judge/perfect", ""}}},
        // The screens of src/ui: what each screen's set-up finds by path.
        {"Prefab/UI/MainCanvas", {{"", "Canvas"}}},
        {"Prefab/UI/ShortcutPads", {{"BG", "RectTransform"}, {"BG/Text", "Text"}}},
        {"Prefab/UI/HomeUI",
         {{"Grid", "ScrollRect"},
          {"Grid/Viewport/Content", "GridLayoutGroup"},
          {"Panel2/List", "ScrollRect"},
          {"Panel2/List/Viewport/Content", "GridLayoutGroup"},
          {"Panel2/Back", "Button"},
          {"Panel2/SongNumber", "Text"},
          {"LocalFolderHelp", "Text"},
          {"Templates/ItemH", "Button"},
          {"Templates/ItemH/Album", "Image"},
          {"Templates/ItemH/Default", "Image"},
          {"Templates/ItemH/Mask", "Image"},
          {"Templates/ItemH/Size", "Text"},
          {"Templates/ItemH/Del", "Button"},
          {"Templates/ItemH/Progress/Fill", "Image"},
          {"Templates/ItemH/Stars", ""},
          {"Templates/ItemV", "Button"},
          {"Templates/ItemV/Name", "Text"},
          {"Templates/ItemV/Fav", "Button"},
          {"RightPanel/Mask/SongLevelRoot", ""},
          {"RightPanel/Mask/SongInfo/Composer/Text", "Text"},
          {"RightPanel/Mask/SongInfo/BPM", "Text"},
          {"RightPanel/Mask/RandomPanel/RandomStart", "Button"},
          {"RightPanel/Album/Img0", "Image"},
          {"RightPanel/Album/Img1", "Image"},
          {"RightPanel/StartGame", "Button"},
          {"RightPanel/CreateRoom/Text", "Text"},
          {"SongRank/ItemTemp/BG", "Image"},
          {"SongRank/ItemTemp/date", "Text"},
          {"SongStory", "Animation"},
          {"SongStory/Mask", "Button"},
          {"TopNav/Tabs/NavButton1", "Toggle"},
          {"TopNav/Progress/Bar", "Image"},
          {"TopNav/Buttons/Blue/Num", "Text"},
          {"Marquee/Root/Viewport/MoveText", "Text"}}},
        {"Prefab/UI/SearchUI",
         {{"Panel/Input", "InputField"},
          {"Panel/IncludeLocal", "Toggle"},
          {"Panel/DeepSearch", "Toggle"},
          {"Panel/Search", "Button"},
          {"Panel/Close", "Button"}}},
        {"Prefab/UI/MessageBox",
         {{"Panel/Title", "Text"},
          {"Panel/Des", "Text"},
          {"Panel/Des2", "Text"},
          {"Panel/QRCode", "Image"},
          {"Panel/YesOrNo", ""},
          {"Panel/YesOrNo/Yes", "Button"},
          {"Panel/YesOrNo/Yes", "Image"},
          {"Panel/YesOrNo/Yes/Selected", ""},
          {"Panel/YesOrNo/Yes/Text", "Text"},
          {"Panel/YesOrNo/No", "Button"},
          {"Panel/YesOrNo/No", "Image"},
          {"Panel/YesOrNo/No/Selected", ""},
          {"Panel/YesOrNo/No/Text", "Text"},
          {"Panel/Done", ""},
          {"Panel/Done/Button", "Button"},
          {"Panel/Done/Button", "Image"},
          {"Panel/Done/Button/Selected", ""},
          {"Panel/Done/Button/Text", "Text"}}},
        {"Prefab/UI/RightTips",
         {{"Board", "RectTransform"},
          {"Board/Mask", "RectTransform"},
          {"Board/Mask", "RectMask2D"},
          {"Board/Mask/List", "RectTransform"},
          {"Board/Mask/List/Item", "RectTransform"},
          {"Board/Mask/List/Item", "Button"},
          {"Board/Mask/List/Item/BG", "Image"},
          {"Board/Mask/List/Item/BG/Title", "Text"},
          {"Board/Mask/List/Item/BG/Content", "Text"},
          {"Board/Mask/List/Item/BG/Content", "ContentSizeFitter"},
          {"Board/Mask/List/Item/BG/QRCode", "Image"},
          {"Board/Mask/List/Item/BG/Content2", "Text"}}},
        {"Prefab/UI/HelpUI",
         {{"Mask", "Button"},
          {"Panel/Title", "Text"},
          {"Panel/Close", "Button"},
          {"Panel/Scroll", "ScrollRect"},
          {"Panel/Scroll/Viewport/Content", "RectTransform"},
          {"Panel/Scroll/Viewport/Content/Text", "RectTransform"}}},
        {"Prefab/UI/Splash",
         {{"", "Canvas"}, {"BG", "Image"}, {"Logo", "Image"}, {"Progress", ""}, {"Progress/Fill", "Image"}}},
        {"Prefab/UI/WelcomeUI", {{"BG", "Image"}, {"Logo", "Image"}}},
        {"Prefab/UI/PlayCtrlUI",
         {{"VSRoot/LeftName", "Text"},
          {"VSRoot/RightName", "Text"},
          {"VSRoot/LeftScore", "Text"},
          {"VSRoot/RightScore", "Text"},
          {"VSRoot/LeftCombo", "Text"},
          {"VSRoot/RightCombo", "Text"},
          {"VSRoot/SongName", "Text"},
          {"PlayerDataRoot/Item", "Toggle"},
          {"PlayerDataRoot/Item/Head", "Image"},
          {"PlayerDataRoot/Item/Score", "Text"},
          {"PlayerDataRoot/Item/Miss", "Text"},
          {"ComboRoot/ComboNum", "Text"},
          {"ComboRoot/Combo", "Text"},
          {"ComboRoot/Combo", "Animation"},
          {"ComboRoot/ScoreNum", "Text"},
          {"ComboRoot/FeverScoreNum", "Text"},
          {"PowerRoot", "RectTransform"},
          {"PowerRoot/Progress", "Image"},
          {"PowerRoot/PowerLight", "Animation"},
          {"PowerRoot/PowerLight/Light", "Image"},
          {"DtxLabel", "Text"},
          {"DebugInfo", "Text"},
          {"RuntimeInfo/InfoText", "Text"},
          {"ShowCtrl", "Button"},
          {"StaffLeft", "Button"},
          {"StaffRight", "Button"},
          {"TouchFlag/Temp", "Animation"},
          {"TouchFlag/Hold", "Image"},
          {"RightMovePanel", "RectTransform"},
          {"RightMovePanel/SelectBG", "RectTransform"},
          {"RightMovePanel/Return", "Button"},
          {"RightMovePanel/Play", "Button"},
          {"RightMovePanel/Pause", "Button"},
          {"RightMovePanel/Stop", "Button"},
          {"RightMovePanel/Offset/Minus", "Button"},
          {"RightMovePanel/Offset/Plus", "Button"},
          {"RightMovePanel/Offset/Value", "Text"},
          {"RightMovePanel/Speed/Minus", "Button"},
          {"RightMovePanel/Speed/Plus", "Button"},
          {"RightMovePanel/Speed/Value", "Text"},
          {"RightMovePanel/Scroll/Minus", "Button"},
          {"RightMovePanel/Scroll/Plus", "Button"},
          {"RightMovePanel/Scroll/Value", "Text"},
          {"RightMovePanel/Mute/On", ""},
          {"RightMovePanel/AB/On", ""},
          {"RightMovePanel/AutoPlay/On", ""},
          {"RightMovePanel/ChangeMode/Mix", ""},
          {"RightMovePanel/Volume", "Slider"},
          {"RightMovePanel/Blind/On", ""},
          {"RightMovePanel/Solo/On", ""},
          {"RightMovePanel/Metronome/On", ""},
          {"RightMovePanel/Pointer/On", ""},
          {"RightMovePanel/Writing", "Button"},
          {"RightMovePanel/BgAlpha", "Slider"}}},
        {"Prefab/UI/LoadingUI",
         {{"Mask", "Image"},
          {"Photobomb", "Animation"},
          {"Photobomb/Card/Nickname", "Text"},
          {"Band/Text1", "Image"},
          {"Band/Text2", "Image"}}},
        {"Prefab/UI/LoadingSong",
         {{"Panel/YesOrNo", ""},
          {"Panel/YesOrNo/Yes", "Button"},
          {"Panel/YesOrNo/No", "Button"},
          {"Panel/Help", "Button"},
          {"Panel/Des", "Text"},
          {"Panel/YesOrNo/Yes/Text", "Text"},
          {"Panel/YesOrNo/No/Text", "Text"}}},
        {"Prefab/UI/SettlementUI",
         {{"Version", "Text"},
          {"Normal/Nav/Score", "Toggle"},
          {"Normal/Nav/Rank", "Toggle"},
          {"Normal/Rank/Content/Item/BG", "Image"},
          {"Normal/Rank/Content/Item/date", "Text"},
          {"Normal/Top/SongName", "Text"},
          {"Normal/Top/Score", "Text"},
          {"Normal/Top/FeverScore", "Text"},
          {"Normal/Center/BG/Score/Data", "Animation"},
          {"Normal/Center/BG/Score/Data/Perfect/Text", "Text"},
          {"Normal/Center/BG/Score/Data/Good/Text", "Text"},
          {"Normal/Center/BG/Score/Data/Miss/Text", "Text"},
          {"Normal/Center/BG/Score/Data/MaxCombo/Text", "Text"},
          {"Normal/Center/BG/Score/Data/Accurate/Accurate", "Text"},
          {"Normal/Center/BG/Score/Data/Accurate/Stable", "Text"},
          {"Normal/Center/BG/Score/Grade/Grade", "Image"},
          {"Normal/Bottom/RestartButton", "Button"},
          {"Normal/Bottom/BackButton", "Button"},
          {"Normal/Bottom/RandomButton", "Button"},
          {"Normal/Bottom/BackButton/Selected", ""},
          {"Normal/Bottom/RestartButton/Selected", ""},
          {"VS/Top/SongName", "Text"},
          {"VS/Left/PlayerName", "Text"},
          {"VS/Left/Data/Score/Text", "Text"},
          {"VS/Left/Data/MaxCombo/Text", "Text"},
          {"VS/Left/Grade", "Image"},
          {"VS/Left/Win", ""},
          {"VS/Right/PlayerName", "Text"},
          {"VS/Right/Data/Score/Text", "Text"},
          {"VS/Right/Grade", "Image"},
          {"VS/Right/Win", ""},
          {"VS/Bottom/BackButton", "Button"}}},
        {"Prefab/UI/VideoUI", {{"Back", "Button"}}},
        {"Prefab/UI/RankListUI",
         {{"Panel/Close", "Button"},
          {"Panel/List/Content", "RectTransform"},
          {"Panel/List/Content/ScoreItem/BG", "Image"},
          {"Panel/List/Content/ScoreItem/date", "Text"},
          {"Panel/List/Content/SkillItem/BG", "Image"},
          {"Panel/List/Content/SkillItem/SS/num", "Text"},
          {"Panel/List/Content/SkillItem/accurate/num", "Text"},
          {"Panel/Nav/Skill", "Toggle"},
          {"Panel/Nav/Score", "Toggle"}}},
        {"Prefab/UI/Setting/SystemSettingUI",
         {{"BG/Top/0", "Toggle"},
          {"BG/Top/0/Choose", ""},
          {"BG/Top/0/Text", "Text"},
          {"BG/Down", "RectTransform"},
          {"BG/Close", "Button"}}},
        {"Prefab/UI/Setting/GeneralSettingUI",
         {{"Rows/item", "Button"},
          {"Rows/item/Title", "Text"},
          {"Rows/item/OnOff", "Text"},
          {"Rows/item/Selected", ""},
          {"Options/Skin/Dropdown", "Dropdown"},
          {"Options/Skin/Label", "Text"},
          {"Options/LaneNumber/Dropdown", "Dropdown"},
          {"Options/GameViewMode/Dropdown", "Dropdown"},
          {"Options/GameStyle/Dropdown", "Dropdown"},
          {"Options/GameDifficulty/Dropdown", "Dropdown"},
          {"Options/DeviceNumber/Dropdown", "Dropdown"}}},
        {"Prefab/UI/Setting/PadSettingUI",
         {{"Right/Help", "Button"},
          {"Right/Signal", "Image"},
          {"Right/Default", "Button"},
          {"Right/Pad", ""},
          {"Right/Pad/0", "Toggle"},
          {"Right/Pad/0/Choose", ""},
          {"Right/Pad/9", "Toggle"},
          {"Right/BrandChange", "Dropdown"},
          {"Left/Scroll View", "RectTransform"},
          {"Left/Scroll View/Viewport/Content", "VerticalLayoutGroup"},
          {"Left/Scroll View/Viewport/Content/item", "Toggle"},
          {"Left/Scroll View/Viewport/Content/item/Choose", ""},
          {"Left/Scroll View/Viewport/Content/item/InstrumentName", "Text"},
          {"Left/Scroll View/Viewport/Content/item/0/Text", "Text"},
          {"Left/Scroll View/Viewport/Content/item/0/Choose", "Image"},
          {"Left/Scroll View/Viewport/Content/item/1/Text", "Text"},
          {"Left/Scroll View/Viewport/Content/item/2/Text", "Text"},
          {"Left/Scroll View/Viewport/Content/item/3/Text", "Text"},
          {"Left/Scroll View/Viewport/Content/item/Sensitivity", "Text"},
          {"Left/Scroll View/Viewport/Content/item/Sensitivity/Add", "Button"},
          {"Left/Scroll View/Viewport/Content/item/Sensitivity/Sub", "Button"}}},
        {"Prefab/UI/Setting/DelayTestUI",
         {{"BG/DelaySlider", "Slider"},
          {"BG/BgmOffsetSlider", "Slider"},
          {"BG/BPM", "Text"},
          {"BG/Strip/MoveLine", ""},
          {"BG/Strip/MoveLineShadow", "Image"},
          {"BG/Btn_StartTest", "Button"},
          {"BG/Btn_StartTest/Text", "Text"},
          {"BG/Delay", "Text"},
          {"BG/CheckDelay", "Text"},
          {"BG/UseMidiSound", "Toggle"},
          {"BG/BgmOffset", "Text"}}},
        {"Prefab/UI/Setting/ToneSettingUI",
         {{"Left/Tone/Grid/0", "Toggle"}, {"Left/Tone/Grid/0/Label", "Text"}}},
        {"Prefab/UI/DeviceChangeUI",
         {{"BG/Button1", "Button"},
          {"BG/Button2", "Button"},
          {"BG/Button3", "Button"},
          {"BG/Title", "Text"}}},
        {"Prefab/UI/DeviceMgrUI",
         {{"BG/List/Viewport/Content/Item", "Image"},
          {"BG/List/Viewport/Content/Item/Title", "Text"},
          {"BG/List/Viewport/Content/Item/Desc", "Text"},
          {"BG/List/Viewport/Content/Item/Button", "Button"},
          {"BG/List/Viewport/Content/Item/Button/Text", "Text"},
          {"BG/Close", "Button"},
          {"Mask", "Button"},
          {"BG/Scan", "Button"},
          {"BG/Scan/Text", "Text"},
          {"BG/ScanState", "Text"},
          {"BG/ScanAnim", ""}}},
    };
    return kNeeds;
}

TEST(Layouts, LoadByPathUnderAParent) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    app.Step(0.01);  // the loop's first frame has no length
    auto& parent = rt.CreateObject("laneListRoot");
    engine::GameObject* lane = rt.Layouts().Instantiate("Prefab/Sample/LaneSample", &parent);
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->parent(), &parent);
    ASSERT_NE(lane->Find("Judge/perfect"), nullptr);
    EXPECT_FALSE(lane->Find("Judge/perfect")->activeSelf());
    EXPECT_NEAR(lane->Find("Judge")->transform().localEulerAngles().x, 90, 1e-3);
    auto* sprite = lane->Find("Drum")->GetComponent<engine::SpriteRenderer>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sortingOrder, 2);
    EXPECT_FLOAT_EQ(sprite->DrawSize().x, 1.28f);
    // The clip plays on the engine's frame time.
    auto* anim = lane->GetComponent<engine::Animation>();
    ASSERT_TRUE(anim->Play("hit"));
    app.Step(0.05);
    EXPECT_NEAR(lane->Find("Drum")->transform().localScale().y, 1.1f, 1e-4);
    app.Step(0.2);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_NEAR(lane->Find("Drum")->transform().localScale().y, 1.0f, 1e-4);

    EXPECT_EQ(rt.Layouts().Instantiate("Prefab/Sample/Missing"), nullptr);
    EXPECT_TRUE(app.LogCapture().Contains("layout resource not found: Prefab/Sample/Missing"));
}

TEST(Layouts, TheValidatorReportsWhatABrokenLayoutLacks) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "Prefab/Broken.json", R"({"format": "chipfall-layout", "root": {
        "name": "Broken",
        "components": [{"type": "Toggle", "graphic": {"ref": "Nowhere"}}, {"type": "Gizmo"},
                       {"type": "Slider", "fillRect": {"ref": "Fill"}}],
        "children": [{"name": "Fill"}, {"name": "Judge", "children": [{"name": "good"}]}]}})");
    testsupport::TestApp app({.dataFolder = dir.Path()});
    engine::LayoutValidator validator(app.Runtime());
    const auto problems =
        validator.Check("Prefab/Broken", {{"Judge/perfect", ""}, {"Judge/good", "Animation"}, {"Fill", ""}});
    std::vector<std::string> whats;
    for (const auto& p : problems) whats.push_back(p.path + ": " + p.what);
    const std::vector<std::string> expected = {
        ": unknown component \"Gizmo\"",
        ": Toggle.graphic: no object at \"Nowhere\"",
        ": Slider.fillRect: \"Fill\" has no RectTransform",
        "Judge/perfect: missing",
        "Judge/good: no Animation",
    };
    EXPECT_EQ(whats, expected);
    EXPECT_FALSE(app.LogCapture().Contains(engine::LogType::Error, "Broken")) << "the validator logs nothing";
    EXPECT_EQ(app.Runtime().Find("Broken"), nullptr) << "the checked copy is gone";

    const auto notLayout = validator.Check("Prefab/Nothing", {});
    ASSERT_EQ(notLayout.size(), 1u);
    EXPECT_EQ(notLayout[0].what, "layout resource not found");
}

TEST(Layouts, EveryShippedLayoutHasWhatItsLoaderAsksFor) {
    testsupport::TestApp app;
    engine::LayoutValidator validator(app.Runtime());
    const std::filesystem::path data = CHIPFALL_DATA_DIR;
    int checked = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data / "Prefab")) {
        if (e.path().extension() != ".json") continue;
        std::string path = std::filesystem::relative(e.path(), data).replace_extension().generic_string();
        SCOPED_TRACE(path);
        const auto it = Requirements().find(path);
        const auto problems =
            validator.Check(path, it == Requirements().end() ? std::vector<LayoutRequirement>{} : it->second);
        for (const auto& p : problems) ADD_FAILURE() << p.path << ": " << p.what;
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

}  // namespace
