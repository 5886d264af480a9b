// The home screen on the headless screen fixture: list binding and pop-in, tile texts, grid moves
// by keys and drum pads, the marquee's gap and limits, the search keyword, rank rows, and the
// robot's walk among packages that are not downloaded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "core/AppServices.h"
#include "core/LocalConfig.h"
#include "engine/KeyCodes.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/InputField.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "game/GameLogic.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "library/LibraryServices.h"
#include "support/ScreenTestApp.h"
#include "ui/AutoRobot.h"
#include "ui/CanvasHome.h"
#include "ui/CanvasScreens.h"
#include "ui/HomeUI.h"
#include "ui/HorseLamp2.h"
#include "ui/ItemH.h"
#include "ui/SearchUI.h"

namespace {

using engine::KeyCodes;
using testsupport::ScreenWorld;

// Drives the home screen, its notice marquee and its search panel in a headless app and checks
// what they show. A test that needs the screen builds a HomeRig, which installs the services,
// creates and shows HomeUI and selects the NetLib view with the home genre; Grid then binds
// numbered Package entries and steps until the tiles have settled. Input enters as ScreenWorld key
// and pad events, and results are read from the tile pool and from Home's static state. That state
// outlives a rig, so it is reset both when a rig is built and when it goes.
struct HomeRig {
    HomeRig() {
        Home::Reset();
        AppServices::Install(&screens);
        LibraryServices::Install(static_cast<ILibraryScreens*>(&home));
        BaseUI::CreatePanel<HomeUI>(HomeUI::kLayout);
        ui().Show();
        app.World().Layout();
        Home::m_CurrentScrollView = ScrollViewType::NetLib;
        Home::m_CurrentSelectGenre = Home::kHomeGenre;
    }
    ~HomeRig() {
        // These three flags are static: without this, a test that started the robot or turned pad
        // control off would change the outcome of the tests after it.
        AutoRobot::m_IsAutoPlay = false;
        GameLogic::isAutoFullCombo = false;
        LocalConfig::isPadCtrl = true;
        Home::Reset();
        LibraryServices::ResetAll();
        // The destructor body runs before the members are destroyed, so the installed pointer is
        // cleared while screens still exists.
        AppServices::Install(static_cast<IScreenServices*>(nullptr));
    }
    HomeUI& ui() { return *HomeUI::Instance(); }
    // Returned by reference, so a pool fetched once also shows the effect of a later
    // CreateItemList.
    std::vector<ItemH*>& Pool(HomePanelType type = HomePanelType::RootFolder) {
        return HomeUI::m_ItemPools[type];
    }

    // Builds one entry in the genre the rig selects, with the index in its title and folder name
    // to keep entries distinct. A click goes to Home::OnSelectItem, the same call the tests use to
    // choose a starting tile.
    static std::shared_ptr<Folder> Package(int i, DownloadState state = DownloadState::Done) {
        auto entry = std::make_shared<Folder>(FolderType::Folder);
        entry->title = "Package " + std::to_string(i);
        entry->curFolder = "pkg" + std::to_string(i);
        entry->rootFolder = "/nowhere/NetDTXFiles";
        entry->genre = Home::kHomeGenre;
        entry->state = state;
        entry->onClick = [](const std::shared_ptr<IItemView>& item) { Home::OnSelectItem(item); };
        return entry;
    }
    // A grid of n packages, bound and laid out.
    void Grid(int n, DownloadState state = DownloadState::Done) {
        std::vector<std::shared_ptr<Folder>> list;
        for (int i = 0; i < n; ++i) list.push_back(Package(i, state));
        ui().CreateItemList(HomePanelType::RootFolder, list, nullptr);
        // Ten new tiles wait about 10 x 0.007 = 0.07 s in all to be bound; the rest of the half
        // second lets their pop-in finish before the layout.
        app.StepFor(0.5);
        app.World().Layout();
    }
    // Gives -1 when nothing is selected, when the selection is not an ItemH view, or when the view
    // no longer has an item.
    int SelectedIndex() {
        const auto view = std::dynamic_pointer_cast<ItemH::View>(Home::selectedItem);
        return view && view->Item() ? view->Item()->m_Index : -1;
    }

    // Declared first, so it exists before the constructor body uses it and is destroyed after the
    // screens and home.
    testsupport::ScreenTestApp app;
    ui::CanvasScreens screens{nullptr};
    ui::CanvasHome home;
};

bool Shown(const ItemH* view) { return view->gameObject().activeSelf(); }

TEST(HomeUI, NewViewsPopInOneAfterAnotherAndLaterOnesAppearAtOnce) {
    HomeRig rig;
    std::vector<std::shared_ptr<Folder>> list;
    for (int i = 0; i < 30; ++i) list.push_back(HomeRig::Package(i));
    rig.ui().CreateItemList(HomePanelType::RootFolder, list, nullptr);
    auto& pool = rig.Pool();
    // All thirty views are in the pool straight away; the stagger only decides when each one is
    // shown.
    ASSERT_EQ(pool.size(), 30u);
    // The binding waits 0.007 s after each new view of the first twenty.
    EXPECT_TRUE(Shown(pool[0]));
    EXPECT_FALSE(Shown(pool[1]));
    EXPECT_LT(pool[0]->transform().localScale().x, 1.f);
    while (!Shown(pool[20])) rig.app.Step(0.01);
    // Index 20 is the first view past the staggered twenty. Once it shows, 25 is already at full
    // scale, while 19, the last staggered one, is still growing.
    EXPECT_FLOAT_EQ(pool[25]->transform().localScale().x, 1.f);
    EXPECT_LT(pool[19]->transform().localScale().x, 1.f);
    rig.app.StepFor(0.3);
    for (ItemH* view : pool) EXPECT_FLOAT_EQ(view->transform().localScale().x, 1.f);

    // A shorter list reuses the first views at once and hides, not destroys, the rest.
    list.resize(5);
    rig.ui().CreateItemList(HomePanelType::RootFolder, list, nullptr);
    EXPECT_EQ(pool.size(), 30u);
    EXPECT_EQ(rig.ui().GetActivedItemCount(HomePanelType::RootFolder), 5);
    EXPECT_TRUE(Shown(pool[4]));
    EXPECT_FALSE(Shown(pool[5]));
    // A reused view is at full scale immediately: the pop-in is not played again.
    EXPECT_FLOAT_EQ(pool[4]->transform().localScale().x, 1.f);
}

TEST(HomeUI, TilesShowSizeMaskNewFlagAndStars) {
    struct Case {
        DownloadState state;
        bool isNew;
        int level;
        const char* size;  // "" when the size is hidden
        float maskAlpha;
    };
    const Case cases[] = {
        {DownloadState::NeedDownload, true, 3, "Size 3.1M", 0.69f},
        {DownloadState::Done, false, 5, "", 0.f},
        {DownloadState::Downloading, false, 0, "Size 3.1M", 0.69f},
    };
    for (const Case& c : cases) {
        HomeRig rig;
        auto entry = HomeRig::Package(0, c.state);
        // 3 MiB plus 100 KiB is 3 + 100 / 1024 = 3.098 MiB, which the tile shows rounded as 3.1M.
        entry->size = 3 * 1024 * 1024 + 100 * 1024;
        entry->isNew = c.isNew;
        entry->level = c.level;
        rig.ui().CreateItemList(HomePanelType::RootFolder, {entry}, nullptr);
        ItemH& tile = *rig.Pool()[0];
        const bool done = c.state == DownloadState::Done;
        EXPECT_EQ(tile.m_Size->gameObject().activeSelf(), !done);
        if (!done) {
            EXPECT_EQ(tile.m_Size->text(), c.size);
        }
        EXPECT_FLOAT_EQ(tile.m_Mask->color.a, c.maskAlpha);
        // The delete button is the counterpart of the size text: it shows only for a Done entry,
        // where the size is hidden.
        EXPECT_EQ(tile.m_DelButton->gameObject().activeSelf(), done);
        EXPECT_EQ(tile.m_NewFlag->activeSelf(), c.isNew);
        for (size_t k = 0; k < tile.m_Stars.size(); ++k) {
            // Stars light from index 0 upwards: level 3 lights 0, 1 and 2, and level 0 lights
            // none.
            EXPECT_EQ(tile.m_Stars[k]->activeSelf(), static_cast<int>(k) < c.level) << "star " << k;
        }
    }
}

// An entry that already holds a picture takes another path than one without. Binding it must not
// count as finishing a download, so both the state and the mask stay as they were.
TEST(HomeUI, ReshowingAHeldPictureKeepsTheDownloadState) {
    HomeRig rig;
    auto entry = HomeRig::Package(0, DownloadState::NeedDownload);
    entry->preImageSprite =
        std::make_shared<const PreviewPicture>(PreviewPicture{HomeUI::m_DefaultPreviewImage});
    rig.ui().CreateItemList(HomePanelType::RootFolder, {entry}, nullptr);
    EXPECT_EQ(entry->state, DownloadState::NeedDownload);
    EXPECT_FLOAT_EQ(rig.Pool()[0]->m_Mask->color.a, ItemH::kMaskAlpha);
}

TEST(HomeUI, GridMovesByKeysAndPads) {
    struct Case {
        int from;
        // Holds a key code or a pad, and the alternative held decides which event is raised. The
        // pad cases mirror the arrows: HT moves left, FT right, BD down and LT up.
        std::variant<int, EPad> input;
        int to;
    };
    // Ten tiles in rows of four: 0-3, 4-7, 8-9.
    const Case cases[] = {
        {4, KeyCodes::LeftArrow, 7},
        {8, KeyCodes::LeftArrow, 9},
        {9, KeyCodes::RightArrow, 9},
        {3, KeyCodes::RightArrow, 0},
        {6, KeyCodes::DownArrow, 6},
        {2, KeyCodes::UpArrow, 2},
        {1, KeyCodes::DownArrow, 5},
        {4, EPad::HT, 7},
        {3, EPad::FT, 0},
        {1, EPad::BD, 5},
        {5, EPad::LT, 1},
    };
    // Left and right wrap inside a row: 4 goes left to 7, and 8 goes left to 9, the end of the
    // short row. Right from 9 stays at 9. Up and down do not wrap: below 6 would be 10, which does
    // not exist, so the selection stays.
    for (const Case& c : cases) {
        HomeRig rig;
        rig.Grid(10);
        // The expected indices hold only for four columns, so any other count ends the test here.
        ASSERT_EQ(rig.ui().ColumnCount(), 4);
        Home::OnSelectItem(rig.Pool()[static_cast<size_t>(c.from)]->view());
        if (const int* key = std::get_if<int>(&c.input)) ScreenWorld::Key(*key);
        if (const EPad* pad = std::get_if<EPad>(&c.input)) ScreenWorld::Pad(*pad);
        rig.app.Step();
        EXPECT_EQ(rig.SelectedIndex(), c.to) << "from " << c.from;
    }
}

TEST(HomeUI, PadsDoNothingWithoutPadControl) {
    HomeRig rig;
    rig.Grid(10);
    Home::OnSelectItem(rig.Pool()[1]->view());
    LocalConfig::isPadCtrl = false;
    // With pad control on, BD moves from tile 1 to tile 5, as the grid cases show, so staying on 1
    // proves that the flag blocks it.
    ScreenWorld::Pad(EPad::BD);
    rig.app.Step();
    EXPECT_EQ(rig.SelectedIndex(), 1);
}

TEST(HomeUI, TheRobotNeverOpensAPackageThatIsNotDownloaded) {
    HomeRig rig;
    rig.Grid(6, DownloadState::NeedDownload);
    ScreenWorld::Key(KeyCodes::Insert);  // without Ctrl: nothing
    rig.app.Step();
    EXPECT_FALSE(AutoRobot::m_IsAutoPlay);
    ScreenWorld::Key(KeyCodes::Insert, /*shift=*/false, /*control=*/true);
    rig.app.Step();
    ASSERT_TRUE(AutoRobot::m_IsAutoPlay);
    EXPECT_TRUE(GameLogic::isAutoFullCombo);
    // By the end the walk has selected something, while the unchanged view and the empty path show
    // that no package was opened.
    rig.app.StepFor(8);
    EXPECT_NE(rig.SelectedIndex(), -1);
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
    EXPECT_TRUE(Home::selectItemPath.empty());
    // Off: the walk stops at its next step.
    AutoRobot::StartAutoRobot();
    EXPECT_FALSE(GameLogic::isAutoFullCombo);
    // Lets a step that was already pending run out before the index is sampled; the three seconds
    // after it must then leave the selection alone.
    rig.app.StepFor(0.6);
    const int stopped = rig.SelectedIndex();
    rig.app.StepFor(3);
    EXPECT_EQ(rig.SelectedIndex(), stopped);
}

TEST(HorseLamp2, GapsLimitsAndDrops) {
    HomeRig rig;
    HorseLamp2& lamp = *HorseLamp2::Instance();
    // Three notices arriving together: one a frame, each after at least 16 spaces.
    for (const char* n : {"one", "two", "three"}) HorseLamp2::CreateLabel(n);
    // Steps of zero length take notices from the queue without letting any time pass for the
    // scrolling.
    lamp.Step(0);
    EXPECT_EQ(lamp.m_MoveText->text(), "one");
    lamp.Step(0);
    lamp.Step(0);
    const std::string text = lamp.m_MoveText->text();
    // "three" has five characters, so finding it at size - 5 means that it ends the text.
    EXPECT_EQ(text.rfind("three"), text.size() - 5);
    EXPECT_NE(text.find("one" + std::string(16, ' ')), std::string::npos);
    EXPECT_TRUE(HorseLamp2::m_ListTemp.empty());

    // A running text whose right end is at x 0: the gap is 16 + 50 spaces.
    lamp.m_MoveText->SetText("A");
    lamp.m_MoveTextRect->sizeDelta.x = 100;
    // Position -100 plus width 100 puts the right end at 0.
    lamp.m_MoveTextRect->anchoredPosition.x = -100;
    HorseLamp2::CreateLabel("B");
    lamp.Step(0);
    EXPECT_EQ(lamp.m_MoveText->text(), "A" + std::string(66, ' ') + "B");

    // Past 200 characters nothing more is appended until the text has left.
    HorseLamp2::CreateLabel(std::string(190, 'x'));
    // The text already holds 1 + 66 + 1 = 68 characters, so adding 190 more takes it past 200 and
    // raises the flag.
    lamp.Step(0);
    EXPECT_TRUE(lamp.isTooManyCharacters);
    HorseLamp2::CreateLabel("late");
    lamp.Step(0);
    EXPECT_EQ(HorseLamp2::m_ListTemp.size(), 1u);
    for (int i = 0; i < 40; ++i) HorseLamp2::CreateLabel("more");
    // "late" is still waiting, so 40 more would make 41; the queue stops at kMaxWaiting instead of
    // growing with every notice.
    EXPECT_EQ(HorseLamp2::m_ListTemp.size(), HorseLamp2::kMaxWaiting);
}

TEST(SearchUI, KeywordIsCaseFoldedWithItsSpacesKept) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Neon RUSH ", "  neon rush "}, {"ΣΟΦΊΑ", "σοφία"},    {"ПРИВЕТ Мир", "привет мир"},
        {"鼓手 Beat", "鼓手 beat"},       {"Straße", "strasse"},
    };
    // This is full case folding rather than lower-casing letter by letter: the ß in "Straße"
    // becomes two letters, so the result can be longer than the input.
    for (const auto& [in, out] : cases) EXPECT_EQ(SearchUI::Keyword(in), out) << in;
}

TEST(SearchUI, BlankKeywordClosesWithoutSearchAndEscapeCloses) {
    HomeRig rig;
    SearchUI* search = SearchUI::Instance();
    ASSERT_NE(search, nullptr);
    search->Show();
    // Keyword keeps spaces, so this text is not an empty string and has to be recognised as blank
    // in its own right.
    search->m_InputSongName->SetText("   ");
    ScreenWorld::Key(KeyCodes::Return);
    rig.app.Step();
    EXPECT_FALSE(search->gameObject().activeSelf());
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
    search->Show();
    ScreenWorld::Key(KeyCodes::Escape);
    rig.app.Step();
    EXPECT_FALSE(search->gameObject().activeSelf());
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
}

TEST(HomeUI, RankRowsFromTheServerList) {
    HomeRig rig;
    // Hidden panel: nothing is drawn.
    rig.ui().SetSongRankList(nlohmann::json::parse(R"([{"title":"t"}])"));
    EXPECT_TRUE(rig.ui().m_RankList.empty());
    rig.ui().m_SongRankRoot->SetActive(true);
    rig.ui().SetSongRankList(nlohmann::json::parse(R"([
        {"title":"Neon","nickname":"ann","dtxLabel":"EXTREME","score":98765,"timeStr":"2026-12-01 10:20:30"},
        {"title":"Road","nickname":"bo","timeStr":"2026-12-02"}])"));
    ASSERT_EQ(rig.ui().m_RankList.size(), 2u);
    auto text = [](engine::GameObject* row, const char* child) {
        return row->Find(child)->GetComponent<engine::Text>()->text();
    };
    engine::GameObject* first = rig.ui().m_RankList[0];
    engine::GameObject* second = rig.ui().m_RankList[1];
    EXPECT_EQ(text(first, "index"), "1.");
    EXPECT_EQ(text(second, "index"), "2.");
    EXPECT_EQ(text(first, "score"), "score: 98765");
    // Only the part before the time of day is shown; a timeStr without a time, as in the second
    // row, stays whole.
    EXPECT_EQ(text(first, "date"), "2026-12-01");
    EXPECT_EQ(text(second, "date"), "2026-12-02");
    // The second entry has no dtxLabel and no score: a missing field must leave an empty label and
    // not stop the row from being built.
    EXPECT_EQ(text(second, "dtxLabel"), "");
    EXPECT_EQ(first->Find("BG")->GetComponent<engine::Image>()->color, HomeUI::m_Color1);
    EXPECT_EQ(second->Find("BG")->GetComponent<engine::Image>()->color, HomeUI::m_Color2);
    rig.app.StepFor(0.1);
    EXPECT_TRUE(second->activeSelf());
    // An empty list removes the rows drawn before.
    rig.ui().SetSongRankList(nlohmann::json::array());
    EXPECT_TRUE(rig.ui().m_RankList.empty());
}

}  // namespace
