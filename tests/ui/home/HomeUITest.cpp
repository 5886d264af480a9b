// The home screen on the headless screen fixture: list binding and pop-in, tile texts, grid moves
// by keys and drum pads, the marquee's gap and limits, the search keyword, rank rows, and the
// robot's walk among packages that are not downloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/SongConfig.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/InputField.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextFormat.h"
#include "game/GameLogic.h"
#include "library/Folder.h"
#include "library/FolderInfo.h"
#include "library/Home.h"
#include "library/LibraryServices.h"
#include "net/Network.h"
#include "net/VS.h"
#include "program/CanvasHome.h"
#include "program/CanvasScreens.h"
#include "support/InputTestFixture.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/LinkSpriteText.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/home/AutoRobot.h"
#include "ui/home/HomeUI.h"
#include "ui/home/HorseLamp2.h"
#include "ui/home/ItemH.h"
#include "ui/home/ItemSongLevel.h"
#include "ui/home/SearchUI.h"
#include "ui/home/TopNav.h"
#include "ui/play/LoadingSong.h"
#include "ui/settings/DeviceMgrUI.h"
#include "ui/settings/SystemSettingUI.h"

namespace {

using engine::KeyCodes;
using testsupport::ScreenWorld;

// Builds a home screen for one test and puts the shared state back afterwards. The services hold
// pointers to the members screens and home, so the destructor withdraws them in its body, before
// the members themselves are destroyed. Many of the values tests touch are statics that outlive
// the rig, which is why tables build a new rig for each row.
struct HomeRig {
    HomeRig() {
        Home::Reset();
        // Both services are in place before the panel is created, so whatever the panel asks of
        // them while it is built or shown finds them.
        AppServices::Install(&screens);
        LibraryServices::Install(static_cast<ILibraryScreens*>(&home));
        BaseUI::CreatePanel<HomeUI>(HomeUI::kLayout);
        ui().Show();
        app.World().Layout();
        // Set after Show, so a test starts from the package grid with the home genre whatever came
        // before. Package gives its entries the same genre, which lets them through the grid's
        // filter.
        Home::m_CurrentScrollView = ScrollViewType::NetLib;
        Home::m_CurrentSelectGenre = Home::kHomeGenre;
    }
    ~HomeRig() {
        // A song shown on the right panel marks a versus wait as local or not.
        VS::IsLocalPK = false;
        // These flags are static. Left on, the robot or the automatic full combo would carry over
        // into the next test, and pad control left off would make its pad moves do nothing.
        AutoRobot::m_IsAutoPlay = false;
        GameLogic::isAutoFullCombo = false;
        LocalConfig::isPadCtrl = true;
        // Selecting a song of the local root marks a versus wait as local.
        VS::IsLocalPK = false;
        Home::Reset();
        LibraryServices::ResetAll();
        // The cast gives the null pointer an interface type, which names the service to withdraw;
        // a bare nullptr would not.
        AppServices::Install(static_cast<IScreenServices*>(nullptr));
    }
    HomeUI& ui() { return *HomeUI::Instance(); }
    // Returned by reference, so a test that keeps the result sees the views later bindings add.
    // The pool also holds views that are hidden at the moment, so its size is not the number of
    // tiles on screen.
    std::vector<ItemH*>& Pool(HomePanelType type = HomePanelType::RootFolder) {
        return HomeUI::m_ItemPools[type];
    }

    // Makes a package entry that exists only in memory. Its number goes into both the title and
    // the folder name, so entries with different numbers can be told apart.
    static std::shared_ptr<Folder> Package(int i, DownloadState state = DownloadState::Done) {
        auto entry = std::make_shared<Folder>(FolderType::Folder);
        entry->title = "Package " + std::to_string(i);
        entry->curFolder = "pkg" + std::to_string(i);
        entry->rootFolder = "/nowhere/NetDTXFiles";
        entry->genre = Home::kHomeGenre;
        entry->state = state;
        // A click goes straight to the library's selection, the same call the tests make directly
        // with a tile's view.
        entry->onClick = [](const std::shared_ptr<IItemView>& item) { Home::OnSelectItem(item); };
        return entry;
    }
    // A grid of n packages, bound and laid out.
    void Grid(int n, DownloadState state = DownloadState::Done) {
        // Half a second is enough for the staggered binding: twenty waits of 0.007 s are 0.14 s,
        // and the pop-in of the last tile follows. The layout afterwards places the finished tiles
        // before a test moves among them.
        std::vector<std::shared_ptr<Folder>> list;
        for (int i = 0; i < n; ++i) list.push_back(Package(i, state));
        ui().CreateItemList(HomePanelType::RootFolder, list, nullptr);
        app.StepFor(0.5);
        app.World().Layout();
    }
    // Gives the index of the selected tile within its list, or -1 when nothing is selected, the
    // selection is not an ItemH view, or the view no longer has its item.
    int SelectedIndex() {
        const auto view = std::dynamic_pointer_cast<ItemH::View>(Home::selectedItem);
        return view && view->Item() ? view->Item()->m_Index : -1;
    }

    testsupport::ScreenTestApp app;
    program::CanvasScreens screens{nullptr};
    program::CanvasHome home;
};

// Reads the view's own switch only; a tile inside a hidden panel still counts as shown.
bool Shown(const ItemH* view) { return view->gameObject().activeSelf(); }

// The call creates all thirty views at once and spreads only their appearance over later frames.
// That is why the pool can be counted straight away while its second view is still hidden.
TEST(HomeUI, NewViewsPopInOneAfterAnotherAndLaterOnesAppearAtOnce) {
    HomeRig rig;
    std::vector<std::shared_ptr<Folder>> list;
    for (int i = 0; i < 30; ++i) list.push_back(HomeRig::Package(i));
    rig.ui().CreateItemList(HomePanelType::RootFolder, list, nullptr);
    auto& pool = rig.Pool();
    ASSERT_EQ(pool.size(), 30u);
    // The binding waits 0.007 s after each new view of the first twenty.
    EXPECT_TRUE(Shown(pool[0]));
    EXPECT_FALSE(Shown(pool[1]));
    // The first view is already active but still growing, so its scale is below 1 before any frame
    // has been stepped.
    EXPECT_LT(pool[0]->transform().localScale().x, 1.f);
    while (!Shown(pool[20])) rig.app.Step(0.01);
    // From index 20 on, views appear at full size with no animation, so 25 is complete while 19,
    // shown just before, is still growing.
    EXPECT_FLOAT_EQ(pool[25]->transform().localScale().x, 1.f);
    EXPECT_LT(pool[19]->transform().localScale().x, 1.f);
    rig.app.StepFor(0.3);
    for (ItemH* view : pool) EXPECT_FLOAT_EQ(view->transform().localScale().x, 1.f);

    // A shorter list reuses the first views at once and hides, not destroys, the rest.
    list.resize(5);
    rig.ui().CreateItemList(HomePanelType::RootFolder, list, nullptr);
    // Shrinking from 30 entries to 5 leaves 25 hidden views in the pool for a later, longer list.
    EXPECT_EQ(pool.size(), 30u);
    EXPECT_EQ(rig.ui().GetActivedItemCount(HomePanelType::RootFolder), 5);
    EXPECT_TRUE(Shown(pool[4]));
    EXPECT_FALSE(Shown(pool[5]));
    // No frame has run since the second binding, so a reused view must stand at full size at once
    // instead of popping in again.
    EXPECT_FLOAT_EQ(pool[4]->transform().localScale().x, 1.f);
}

// The state decides the size text, the mask and the delete button together: only Done hides the
// size, clears the mask and offers deletion. The new flag and the stars follow their own fields,
// whatever the state.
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
        // 3 MB plus 100 KB is 3 + 100 / 1024 = 3.098 MB, which the tile rounds to one decimal as
        // 3.1M.
        entry->size = 3 * 1024 * 1024 + 100 * 1024;
        entry->isNew = c.isNew;
        entry->level = c.level;
        rig.ui().CreateItemList(HomePanelType::RootFolder, {entry}, nullptr);
        ItemH& tile = *rig.Pool()[0];
        const bool done = c.state == DownloadState::Done;
        EXPECT_EQ(tile.m_Size->gameObject().activeSelf(), !done);
        // The text is compared only while it is visible, so a hidden size may hold anything.
        if (!done) {
            EXPECT_EQ(tile.m_Size->text(), c.size);
        }
        // The expected alpha is written out as a number, so a change to the mask constant shows up
        // here.
        EXPECT_FLOAT_EQ(tile.m_Mask->color.a, c.maskAlpha);
        EXPECT_EQ(tile.m_DelButton->gameObject().activeSelf(), done);
        EXPECT_EQ(tile.m_NewFlag->activeSelf(), c.isNew);
        // Star k is lit when k is below the level: level 3 lights stars 0, 1 and 2, and level 0
        // lights none.
        for (size_t k = 0; k < tile.m_Stars.size(); ++k) {
            EXPECT_EQ(tile.m_Stars[k]->activeSelf(), static_cast<int>(k) < c.level) << "star " << k;
        }
    }
}

// Two packages come from the server list, but only rock has a folder on storage. The merge must
// mark rock as downloaded from that folder alone and leave jazz waiting for its download.
TEST(HomeUI, APackageDownloadedInAnEarlierRunShowsAsDownloaded) {
    HomeRig rig;
    // As the unpacker leaves a package: its folder with a song, and no package picture.
    const std::filesystem::path net = AppConst::NetDtxFilePath();
    std::filesystem::create_directories(net / "rock" / "thunder");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // merge looks at the folder.
    std::ofstream(net / "rock" / "thunder" / "set.def") << "#TITLE Thunder\n#L1LABEL BASIC\n#L1FILE a.dtx\n";
    nlohmann::json tree;
    for (const char* name : {"rock", "jazz"}) {
        // The key does not exist at first; push_back turns the null value into an array on the
        // first pass.
        tree["folderList"].push_back(
            {{"folderPath", name},
             {"folderName", name},
             {"genre", Home::kHomeGenre},
             {"size", 3 * 1024 * 1024},
             {"uploadTime", "2024-05-01 10:00:00"},
             {"folderZipPath", std::string("https://cdn.example/") + name + ".zip"}});
    }
    // Merges the server's list with what is on storage and fills the grid, so the test reads the
    // tiles without calling CreateItemList itself.
    Home::CombineServerFolderInfo(FolderInfo::FromJson(tree));
    rig.app.StepFor(0.5);

    std::map<std::string, ItemH*> tiles;
    // Tiles are looked up by folder name, so the test does not depend on the order the merge gives
    // them. Hidden views and views without a folder are passed over.
    for (ItemH* tile : rig.Pool()) {
        if (Shown(tile) && tile->m_Folder) tiles[tile->m_Folder->curFolder] = tile;
    }
    // Stops the test here if a tile is missing, since at() below would throw.
    ASSERT_EQ(tiles.size(), 2u);
    const ItemH& rock = *tiles.at("rock");
    EXPECT_TRUE(rock.m_DelButton->gameObject().activeSelf());
    EXPECT_FALSE(rock.m_Size->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(rock.m_Mask->color.a, 0.f);
    const ItemH& jazz = *tiles.at("jazz");
    EXPECT_FALSE(jazz.m_DelButton->gameObject().activeSelf());
    EXPECT_EQ(jazz.m_Size->text(), "Size 3.0M");
    EXPECT_FLOAT_EQ(jazz.m_Mask->color.a, ItemH::kMaskAlpha);
}

TEST(HomeUI, ReshowingAHeldPictureKeepsTheDownloadState) {
    HomeRig rig;
    auto entry = HomeRig::Package(0, DownloadState::NeedDownload);
    // The entry already holds a picture when it is bound, so the tile has one to show at once.
    // Showing it must not be taken for a finished download.
    entry->preImageSprite =
        std::make_shared<const PreviewPicture>(PreviewPicture{HomeUI::m_DefaultPreviewImage});
    rig.ui().CreateItemList(HomePanelType::RootFolder, {entry}, nullptr);
    // The state lives in the shared entry, not in the tile, so a wrong change here would outlast
    // the view.
    EXPECT_EQ(entry->state, DownloadState::NeedDownload);
    EXPECT_FLOAT_EQ(rig.Pool()[0]->m_Mask->color.a, ItemH::kMaskAlpha);
}

// Left and right wrap within the row, while up and down stop at the edge of the grid. Pads follow
// the same rules as the keys: HT left, FT right, BD down and LT up.
TEST(HomeUI, GridMovesByKeysAndPads) {
    struct Case {
        int from;
        // A plain int is a key code and an EPad is a drum pad; the alternative held decides which
        // kind of input the row sends.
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
    // Left from 4 wraps to 7, the end of its row, but left from 8 wraps only to 9, because the
    // last row has two tiles. Down from 1 is 1 + 4 = 5; down from 6 would be 10, past the last
    // tile, so the selection stays.
    for (const Case& c : cases) {
        HomeRig rig;
        rig.Grid(10);
        // Every expected index assumes rows of four, so with another column count the table would
        // mean nothing and the test stops.
        ASSERT_EQ(rig.ui().ColumnCount(), 4);
        Home::OnSelectItem(rig.Pool()[static_cast<size_t>(c.from)]->view());
        // Exactly one of the two lookups succeeds for a row, so each row sends a single input.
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
    // With pad control on, BD from tile 1 goes to tile 5, as the table above shows. The rig's
    // destructor turns the setting back on.
    LocalConfig::isPadCtrl = false;
    ScreenWorld::Pad(EPad::BD);
    rig.app.Step();
    EXPECT_EQ(rig.SelectedIndex(), 1);
}

// The robot may walk over tiles and select them, but must not enter a package that still needs its
// download. The test then turns the robot off and checks that the walk ends.
TEST(HomeUI, TheRobotNeverOpensAPackageThatIsNotDownloaded) {
    HomeRig rig;
    rig.Grid(6, DownloadState::NeedDownload);
    ScreenWorld::Key(KeyCodes::Insert);  // without Ctrl: nothing
    rig.app.Step();
    EXPECT_FALSE(AutoRobot::m_IsAutoPlay);
    ScreenWorld::Key(KeyCodes::Insert, /*shift=*/false, /*control=*/true);
    rig.app.Step();
    ASSERT_TRUE(AutoRobot::m_IsAutoPlay);
    // Starting the robot also turns on the automatic full combo, and the two are switched off
    // together below.
    EXPECT_TRUE(GameLogic::isAutoFullCombo);
    rig.app.StepFor(8);
    // Some tile has been selected, which proves the robot really walked; without this the two
    // checks below would also pass for a robot that did nothing.
    EXPECT_NE(rig.SelectedIndex(), -1);
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
    // Opening a package would change the view and fill this path, so an empty path means that none
    // was entered.
    EXPECT_TRUE(Home::selectItemPath.empty());
    // Off: the walk stops at its next step.
    AutoRobot::StartAutoRobot();
    // The same call that starts the robot stops it when it is already running, and the full combo
    // flag falls at once.
    EXPECT_FALSE(GameLogic::isAutoFullCombo);
    // A step that was already waiting may still run, so the index is recorded only after 0.6 s.
    // The next 3 s must then leave it unchanged.
    rig.app.StepFor(0.6);
    const int stopped = rig.SelectedIndex();
    rig.app.StepFor(3);
    EXPECT_EQ(rig.SelectedIndex(), stopped);
}

// CreateLabel only puts a notice in the waiting list, and each Step moves at most one of them into
// the running text. Steps of 0 s keep the text where it is, so the gaps depend only on the
// positions the test sets.
TEST(HorseLamp2, GapsLimitsAndDrops) {
    HomeRig rig;
    HorseLamp2& lamp = *HorseLamp2::Instance();
    // Three notices arriving together: one a frame, each after at least 16 spaces.
    for (const char* n : {"one", "two", "three"}) HorseLamp2::CreateLabel(n);
    lamp.Step(0);
    EXPECT_EQ(lamp.m_MoveText->text(), "one");
    lamp.Step(0);
    lamp.Step(0);
    const std::string text = lamp.m_MoveText->text();
    // The last notice must stand at the very end of the text, with nothing after it.
    EXPECT_EQ(text.rfind("three"), text.size() - 5);
    // Searches for one followed by 16 spaces, so a wider gap passes as well.
    EXPECT_NE(text.find("one" + std::string(16, ' ')), std::string::npos);
    EXPECT_TRUE(HorseLamp2::m_ListTemp.empty());

    // A running text whose right end is at x 0: the gap is 16 + 50 spaces.
    lamp.m_MoveText->SetText("A");
    // Width and position are set by hand after the text, to give a known right end: -100 + 100 =
    // 0.
    lamp.m_MoveTextRect->sizeDelta.x = 100;
    lamp.m_MoveTextRect->anchoredPosition.x = -100;
    HorseLamp2::CreateLabel("B");
    lamp.Step(0);
    // The gap is part of the text itself: A, then 16 + 50 = 66 spaces, then B, 68 characters in
    // all.
    EXPECT_EQ(lamp.m_MoveText->text(), "A" + std::string(66, ' ') + "B");

    // Past 200 characters nothing more is appended until the text has left.
    HorseLamp2::CreateLabel(std::string(190, 'x'));
    lamp.Step(0);
    // The 190 characters were still accepted, because the text had only 68 before them. Adding
    // them takes it past 200, and that raises the flag.
    EXPECT_TRUE(lamp.isTooManyCharacters);
    HorseLamp2::CreateLabel("late");
    lamp.Step(0);
    // The new notice is not lost; it stays in the waiting list while the flag is up.
    EXPECT_EQ(HorseLamp2::m_ListTemp.size(), 1u);
    for (int i = 0; i < 40; ++i) HorseLamp2::CreateLabel("more");
    // One notice was waiting and 40 more were offered, yet the list stops at its limit, so the
    // rest are dropped.
    EXPECT_EQ(HorseLamp2::m_ListTemp.size(), HorseLamp2::kMaxWaiting);
}

TEST(SearchUI, KeywordIsCaseFoldedWithItsSpacesKept) {
    // The rows go beyond ASCII: Greek and Cyrillic letters are lowered too, Chinese characters
    // have no case and stay, and ß folds to ss, so the result can be longer than the input. Spaces
    // at both ends remain.
    const std::pair<const char*, const char*> cases[] = {
        {"  Neon RUSH ", "  neon rush "}, {"ΣΟΦΊΑ", "σοφία"},    {"ПРИВЕТ Мир", "привет мир"},
        {"鼓手 Beat", "鼓手 beat"},       {"Straße", "strasse"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SearchUI::Keyword(in), out) << in;
}

TEST(SearchUI, BlankKeywordClosesWithoutSearchAndEscapeCloses) {
    HomeRig rig;
    SearchUI* search = SearchUI::Instance();
    ASSERT_NE(search, nullptr);
    search->Show();
    // Three spaces are a blank keyword although the text is not empty. Return must then close the
    // dialog and leave the view as it was.
    search->m_InputSongName->SetText("   ");
    ScreenWorld::Key(KeyCodes::Return);
    rig.app.Step();
    EXPECT_FALSE(search->gameObject().activeSelf());
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
    search->Show();
    ScreenWorld::Key(KeyCodes::Escape);
    rig.app.Step();
    EXPECT_FALSE(search->gameObject().activeSelf());
    // Closing with Escape also leaves the grid's view in place, so no search result has replaced
    // it.
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
}

// The list is drawn only while its panel is active, and each call replaces the rows of the call
// before. Numbers and background colours come from a row's place in the list, not from the
// server's data.
TEST(HomeUI, RankRowsFromTheServerList) {
    HomeRig rig;
    // Hidden panel: nothing is drawn.
    rig.ui().SetSongRankList(nlohmann::json::parse(R"([{"title":"t"}])"));
    EXPECT_TRUE(rig.ui().m_RankList.empty());
    rig.ui().m_SongRankRoot->SetActive(true);
    // The second entry has no score or chart label and its time has no clock part, so it covers
    // missing fields and a bare date.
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
    // Only the day is shown: the part of the time text after the space is cut off.
    EXPECT_EQ(text(first, "date"), "2026-12-01");
    EXPECT_EQ(text(second, "date"), "2026-12-02");
    // A missing label becomes an empty text.
    EXPECT_EQ(text(second, "dtxLabel"), "");
    // The background colours differ between the first and second row, which keeps neighbouring
    // rows apart.
    EXPECT_EQ(first->Find("BG")->GetComponent<engine::Image>()->color, HomeUI::m_Color1);
    EXPECT_EQ(second->Find("BG")->GetComponent<engine::Image>()->color, HomeUI::m_Color2);
    // The rows do not have to be visible directly after the call, so the test gives them 0.1 s to
    // appear.
    rig.app.StepFor(0.1);
    EXPECT_TRUE(second->activeSelf());
    rig.ui().SetSongRankList(nlohmann::json::array());
    // An empty server list clears the old rows instead of keeping the last ranking.
    EXPECT_TRUE(rig.ui().m_RankList.empty());
}

// A song folder with three charts on storage, as a song list's entry.
std::shared_ptr<Folder> SongOnStorage(const std::filesystem::path& root, const std::string& name) {
    const auto folder = root / name;
    std::filesystem::create_directories(folder);
    // The definition names three levels, each with its own chart file. Their order is the order of
    // the level buttons: BASIC 0, ADVANCED 1, EXTREME 2.
    std::ofstream(folder / "set.def") << "#TITLE " << name
                                      << "\n#L1LABEL BASIC\n#L1FILE a.dtx\n#L2LABEL ADVANCED\n#L2FILE b.dtx\n"
                                         "#L3LABEL EXTREME\n#L3FILE c.dtx\n";
    for (const char* chart : {"a.dtx", "b.dtx", "c.dtx"}) {
        // Each chart is a minimal one with a title, a tempo and a single line of notes, so that
        // all three files named in the definition exist.
        std::ofstream(folder / chart) << "#TITLE " << name << "\n#BPM 120\n#00111: 01\n";
    }
    auto entry = std::make_shared<Folder>(FolderType::Song);
    entry->title = name;
    entry->curFolder = name;
    // Root and folder name together lead to the files written above. The list of charts is left
    // unset here; by the time the song has been selected it holds three entries.
    entry->rootFolder = root.string();
    entry->onClick = [](const std::shared_ptr<IItemView>& item) { Home::OnSelectItem(item); };
    return entry;
}

// The start requests the library sends, for the robot's song.
struct StartRecorder : ILibraryOnline {
    // Keeps the request and starts nothing, so the test can count the starts and inspect the song
    // in each.
    void StartGame(const SongStart& start) override { starts.push_back(start); }
    std::vector<SongStart> starts;
};

TEST(HomeUI, TheRobotStartsTheLastLevelItAnnounces) {
    // Declared before the rig so that it is destroyed after it: the library keeps a pointer to the
    // recorder until the rig's destructor resets the services.
    StartRecorder online;
    HomeRig rig;
    LibraryServices::Install(static_cast<ILibraryOnline*>(&online));
    const auto root = rig.app.App().StorageRoot() / "DTXFiles";
    auto song = SongOnStorage(root, "groove");
    Home::m_CurrentScrollView = ScrollViewType::SubFolder;
    rig.ui().Show(HomePanelType::SubFolder);
    // Must be set before the list is bound, because the robot takes over at the end of that
    // binding.
    AutoRobot::m_IsAutoPlay = true;
    // The end of the song list's binding hands the list to the robot.
    rig.ui().CreateItemList(HomePanelType::SubFolder, {song}, Home::MakeBackItem(root.string(), ""));
    // Covers the binding, the robot's walk through the levels and its start request.
    rig.app.StepFor(4);

    // Exactly one start is expected, and the request is read only when it exists.
    ASSERT_EQ(online.starts.size(), 1u);
    const auto& started = *online.starts[0].song;
    // The last level announced is the third, so its label, its file and the stored level index
    // must all agree.
    EXPECT_EQ(started.dtxLabel, "EXTREME");
    EXPECT_EQ(std::filesystem::path(started.dtxFullPath).filename(), "c.dtx");
    EXPECT_TRUE(rig.app.App().LogCapture().Contains("Auto start " + started.dtxFullPath));
    // The stored level counts from 0, so 2 stands for EXTREME.
    EXPECT_EQ(Common::LoadSongJson(started.dtxFullPath).selectedLevel, 2)
        << "stored as a level button stores it";
}

TEST(HomeUI, LevelButtonsFadeInAndCycleWithTheirSaves) {
    HomeRig rig;
    const auto root = rig.app.App().StorageRoot() / "DTXFiles";
    auto song = SongOnStorage(root, "groove");
    Home::m_CurrentScrollView = ScrollViewType::SubFolder;
    rig.ui().Show(HomePanelType::SubFolder);
    rig.ui().CreateItemList(HomePanelType::SubFolder, {song}, Home::MakeBackItem(root.string(), ""));
    // Lets the binding of the list finish, so the fade-in timed below starts with the selection.
    rig.app.StepFor(0.2);
    Home::OnSelectItem(rig.Pool(HomePanelType::SubFolder)[0]->view());
    ASSERT_EQ(song->dtxFiles.size(), 3u);
    auto& levels = rig.ui().m_SongLevelItemList;
    // The panel has five fixed buttons and the song has three charts, which leaves indexes 3 and 4
    // without a level.
    ASSERT_EQ(levels.size(), 5u);
    // Hidden until 0.2 s after the refresh, then one every 0.02 s; the two spare buttons stay hidden.
    EXPECT_FALSE(levels[0]->gameObject().activeSelf());
    // Button 0 is due at 0.2 s, button 1 at 0.22 s and button 2 at 0.24 s. At 0.21 s the first is
    // visible and the third is not yet.
    rig.app.StepFor(0.21);
    EXPECT_TRUE(levels[0]->gameObject().activeSelf());
    EXPECT_FALSE(levels[2]->gameObject().activeSelf());
    // Now 0.31 s after the refresh, past the 0.24 s of the last button in use.
    rig.app.StepFor(0.1);
    EXPECT_TRUE(levels[2]->gameObject().activeSelf());
    EXPECT_FALSE(levels[3]->gameObject().activeSelf());
    EXPECT_FALSE(levels[4]->gameObject().activeSelf());
    EXPECT_TRUE(levels[0]->m_BgSelected->activeSelf());
    EXPECT_EQ(HomeUI::m_CurSongLevelIndex, 0);

    const std::filesystem::path config = root / "groove" / "SongConfig.json";
    // Each press moves on one level and wraps from the last to the first: 0 to 1, 1 to 2, 2 back
    // to 0. The spare buttons do not take part.
    for (int expected : {1, 2, 0}) {
        ScreenWorld::Key('a');
        rig.app.Step();
        EXPECT_EQ(HomeUI::m_CurSongLevelIndex, expected);
        // The level is stored once for the whole song folder, so asking with the path of a.dtx
        // gives the value whichever chart is selected. It is read back after each press, which
        // shows that each change is saved at once.
        EXPECT_EQ(Common::LoadSongJson((root / "groove" / "a.dtx").string()).selectedLevel, expected);
        EXPECT_TRUE(levels[static_cast<size_t>(expected)]->m_BgSelected->activeSelf());
    }
    EXPECT_TRUE(std::filesystem::exists(config));
}

// Goes through the pointer instead of calling the level's code, so the test also fails if the
// button is covered or placed elsewhere.
TEST(HomeUI, ClickingALevelButtonSelectsThatLevel) {
    HomeRig rig;
    const auto root = rig.app.App().StorageRoot() / "DTXFiles";
    auto song = SongOnStorage(root, "groove");
    Home::m_CurrentScrollView = ScrollViewType::SubFolder;
    rig.ui().Show(HomePanelType::SubFolder);
    rig.ui().CreateItemList(HomePanelType::SubFolder, {song}, Home::MakeBackItem(root.string(), ""));
    rig.app.StepFor(0.2);
    Home::OnSelectItem(rig.Pool(HomePanelType::SubFolder)[0]->view());
    // The last button in use is due 0.24 s after the selection, and a hidden button could not be
    // clicked.
    rig.app.StepFor(0.4);  // the buttons fade in
    auto& levels = rig.ui().m_SongLevelItemList;
    ASSERT_EQ(HomeUI::m_CurSongLevelIndex, 0);
    // Clicked where the button is drawn, through the pointer, as the player does.
    for (int level : {2, 1}) {
        SCOPED_TRACE(level);
        // The positions are worked out again before each click, because the click lands where the
        // layout puts the button.
        rig.app.World().Layout();
        rig.app.World().Click(levels[static_cast<size_t>(level)]->gameObject());
        EXPECT_EQ(HomeUI::m_CurSongLevelIndex, level);
        // The song's current label must follow the index, as the label belongs to the chart that
        // would be played.
        EXPECT_EQ(song->dtxLabel, song->dtxLabels[static_cast<size_t>(level)]);
        EXPECT_TRUE(levels[static_cast<size_t>(level)]->m_BgSelected->activeSelf());
        // Level 0 was selected at the start, so its mark must go out when another level is chosen.
        EXPECT_FALSE(levels[0]->m_BgSelected->activeSelf());
        EXPECT_EQ(Common::LoadSongJson((root / "groove" / "a.dtx").string()).selectedLevel, level);
    }
}

TEST(HomeUI, NextLevelDoesNothingInTheGrid) {
    HomeRig rig;
    rig.Grid(3);
    Home::OnSelectItem(rig.Pool()[0]->view());
    // Sets a known value, since this static index may still hold a level from an earlier test. In
    // a song list the same key would move it to 1.
    HomeUI::m_CurSongLevelIndex = 0;
    ScreenWorld::Key('a');
    rig.app.Step();
    EXPECT_EQ(HomeUI::m_CurSongLevelIndex, 0);
}

// The Back row is a separate view outside the pool, so the test compares the selected views
// themselves and not their indexes. It walks one rig through a sequence of keys, each starting
// from the selection the one before left.
TEST(HomeUI, SongListMovesAndEscapeGoesUpAndOut) {
    HomeRig rig;
    // Needed for the end of the test, where the question about quitting has to appear.
    MessageBox::EnableShow();
    const auto root = rig.app.App().StorageRoot() / "DTXFiles";
    Home::m_CurrentScrollView = ScrollViewType::SubFolder;
    rig.ui().Show(HomePanelType::SubFolder);
    rig.ui().CreateItemList(HomePanelType::SubFolder,
                            {SongOnStorage(root, "one"), SongOnStorage(root, "two")},
                            Home::MakeBackItem(root.string(), ""));
    rig.app.StepFor(0.2);
    auto& rows = rig.Pool(HomePanelType::SubFolder);
    ItemH* back = rig.ui().m_SubFolderBack;
    // Starts on the second row to show that the left arrow reaches the Back row from any place in
    // the list, not only from the top.
    Home::OnSelectItem(rows[1]->view());
    ScreenWorld::Key(KeyCodes::LeftArrow);  // any row: the Back row
    rig.app.Step();
    EXPECT_EQ(Home::selectedItem, back->view());
    ScreenWorld::Key(KeyCodes::DownArrow);  // nothing while on the Back row
    rig.app.Step();
    EXPECT_EQ(Home::selectedItem, back->view());
    ScreenWorld::Key(KeyCodes::RightArrow);  // from the Back row: the first row
    rig.app.Step();
    EXPECT_EQ(Home::selectedItem, rows[0]->view());
    ScreenWorld::Key(KeyCodes::UpArrow);  // first row: nothing
    rig.app.Step();
    EXPECT_EQ(Home::selectedItem, rows[0]->view());
    ScreenWorld::Key(KeyCodes::RightArrow);  // not on the Back row: nothing
    rig.app.Step();
    EXPECT_EQ(Home::selectedItem, rows[0]->view());
    ScreenWorld::Key(KeyCodes::Menu);  // nothing in a song list
    rig.app.Step();
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::SubFolder);

    // Escape: first the Back row, then up one level.
    ScreenWorld::Key(KeyCodes::Escape);
    rig.app.Step();
    // The first Escape only moves the selection. Leaving the list takes a second one, pressed
    // while the Back row is selected.
    EXPECT_EQ(Home::selectedItem, back->view());
    ScreenWorld::Key(KeyCodes::Escape);
    rig.app.Step();
    // Going up from a song list of the local root leads to the local library, although the rig
    // began in the net library.
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::LocalLib);

    // In the grid Escape asks to quit.
    ScreenWorld::Key(KeyCodes::Escape);
    rig.app.Step();
    ASSERT_NE(MessageBox::Instance(), nullptr);
    // Compared through the language table, so the check holds in whichever interface language is
    // set.
    EXPECT_EQ(MessageBox::Instance()->m_TitleText->text(), Language::Get("QuitAppTitle"));
}

TEST(HomeUI, TheBackRowLinesUpWithTheSongRowsAndShowsItsIcon) {
    HomeRig rig;
    const auto root = rig.app.App().StorageRoot() / "DTXFiles";
    Home::m_CurrentScrollView = ScrollViewType::SubFolder;
    rig.ui().Show(HomePanelType::SubFolder);
    rig.ui().CreateItemList(HomePanelType::SubFolder,
                            {SongOnStorage(root, "one"), SongOnStorage(root, "two")},
                            Home::MakeBackItem(root.string(), ""));
    rig.app.StepFor(0.3);
    rig.app.World().Layout();
    // Gives the left and right edge in world space: corner 0 is the bottom left and corner 2 the
    // top right. World positions can be compared although the Back row and the song rows have
    // different parents.
    auto edges = [](const engine::GameObject& o) {
        glm::vec3 c[4];
        o.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
        return std::pair{c[0].x, c[2].x};
    };
    const engine::GameObject& back = rig.ui().m_SubFolderBack->gameObject();
    for (ItemH* row : rig.Pool(HomePanelType::SubFolder)) {
        EXPECT_NEAR(edges(back).first, edges(row->gameObject()).first, 0.5);
        EXPECT_NEAR(edges(back).second, edges(row->gameObject()).second, 0.5);
    }
    const engine::GameObject* icon = back.Find("Album");
    ASSERT_NE(icon, nullptr);
    // Checks the parents as well, since an icon switched on inside a hidden parent would not be
    // seen.
    EXPECT_TRUE(icon->activeInHierarchy());
    const auto* picture = icon->GetComponent<engine::Image>();
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture->sprite, nullptr) << "a plain square is no icon";
}

// In the net library an entry is shown when the chosen genre is among its comma-separated genres,
// and an empty genre shows everything. The local library shows its entries without regard to
// genre. The help appears only there, and only when the list is empty.
TEST(HomeUI, GenreFilterAndLocalFolderHelp) {
    struct Case {
        ScrollViewType view;
        std::string genre;
        std::vector<std::string> genres;  // one package per genre text
        int shown;
        bool help;
    };
    const Case cases[] = {
        {ScrollViewType::NetLib, "首页", {"首页", "流行,首页", "教材"}, 2, false},
        {ScrollViewType::NetLib, "", {"首页", "教材"}, 2, false},
        {ScrollViewType::NetLib, "首页", {}, 0, false},
        {ScrollViewType::LocalLib, "", {}, 0, true},
        {ScrollViewType::LocalLib, "首页", {"x"}, 1, false},
    };
    for (const Case& c : cases) {
        HomeRig rig;
        // Replaces the view and genre the rig has set, before the list is bound and filtered by
        // them.
        Home::m_CurrentScrollView = c.view;
        Home::m_CurrentSelectGenre = c.genre;
        std::vector<std::shared_ptr<Folder>> list;
        for (size_t i = 0; i < c.genres.size(); ++i) {
            list.push_back(HomeRig::Package(static_cast<int>(i)));
            // Overwrites the home genre that Package gives each entry, so the row's own text
            // decides the match.
            list.back()->genre = c.genres[i];
        }
        rig.ui().CreateItemList(HomePanelType::RootFolder, list, nullptr);
        rig.app.StepFor(0.2);
        EXPECT_EQ(rig.ui().GetActivedItemCount(HomePanelType::RootFolder), c.shown) << c.genre;
        EXPECT_EQ(rig.ui().m_LocalFolderHelp->gameObject().activeSelf(), c.help);
        // Filtering only picks what is shown; the caller's list keeps its entries.
        EXPECT_EQ(list.size(), c.genres.size());
    }
}

// Two images take turns. The new picture goes into the image at curAlbumIdx, which is put behind
// the other; the front one then fades out and uncovers it, and the index moves to the other image.
TEST(HomeUI, AlbumPicturesCrossFade) {
    HomeRig rig;
    auto& img = rig.ui().m_RightAlbumImg;
    auto picture = std::make_shared<engine::Sprite>();
    rig.ui().RefreshRightAlbumImg(picture);
    EXPECT_EQ(img[0]->sprite, picture);
    // Sibling 0 is drawn first and therefore lies behind, so the new picture does not cover the
    // old one at once.
    EXPECT_EQ(img[0]->gameObject().GetSiblingIndex(), 0);
    // The index now names the image that will take the next picture, not the one just filled.
    EXPECT_EQ(rig.ui().curAlbumIdx, 1);
    rig.app.StepFor(0.6);
    EXPECT_FLOAT_EQ(img[1]->color.a, 0.f);  // the one in front faded out
    EXPECT_FLOAT_EQ(img[0]->color.a, 1.f);
    rig.ui().RefreshRightAlbumImg(nullptr);
    // With no picture given, the default preview fills the image, so the fade still has something
    // to uncover.
    EXPECT_EQ(img[1]->sprite, HomeUI::m_DefaultPreviewImage);
    EXPECT_EQ(img[1]->gameObject().GetSiblingIndex(), 0);
    EXPECT_EQ(rig.ui().curAlbumIdx, 0);
    rig.app.StepFor(0.6);
    EXPECT_FLOAT_EQ(img[0]->color.a, 0.f);
}

// Every view is told about the same download and must decide for itself whether it is meant. A
// package tile compares its own folder, and a song row the package its path begins with.
TEST(HomeUI, DownloadProgressReachesOnlyItsOwnViews) {
    HomeRig rig;
    auto a = HomeRig::Package(0, DownloadState::Downloading);
    a->curFolder = "A";
    auto b = HomeRig::Package(1, DownloadState::NeedDownload);
    b->curFolder = "B";
    rig.ui().CreateItemList(HomePanelType::RootFolder, {a, b}, nullptr);
    auto rowOfA = std::make_shared<Folder>(FolderType::Song);
    rowOfA->curFolder = "A/song";
    auto rowOfB = std::make_shared<Folder>(FolderType::Song);
    rowOfB->curFolder = "B/song";
    // The view changes before the song rows are bound; the package tiles stay in their own pool,
    // so both kinds exist side by side.
    Home::m_CurrentScrollView = ScrollViewType::SubFolder;
    rig.ui().CreateItemList(HomePanelType::SubFolder, {rowOfA, rowOfB}, nullptr, "A");
    rig.app.StepFor(0.2);
    std::vector<ItemH*> views = {rig.Pool()[0], rig.Pool()[1], rig.Pool(HomePanelType::SubFolder)[0],
                                 rig.Pool(HomePanelType::SubFolder)[1]};
    for (ItemH* v : views) v->view()->OnDownloadProgress("A", 0.4f, "");
    // In the order of views: tile A, tile B, the row A/song and the row B/song.
    const bool expected[] = {true, false, true, false};
    for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i]->m_UnzipProgressRoot->activeSelf(), expected[i]) << i;
        if (expected[i]) {
            EXPECT_FLOAT_EQ(views[i]->m_UnzipProgress->fillAmount(), 0.4f);
        }
    }
    // The finished download clears the tile's mask in 0.5 s and shows its delete button.
    rig.Pool()[0]->view()->OnDownloadFinish();
    // The shared entry changes at once, while the mask needs the following frames to fade.
    EXPECT_EQ(a->state, DownloadState::Done);
    rig.app.StepFor(0.6);
    EXPECT_FLOAT_EQ(rig.Pool()[0]->m_Mask->color.a, 0.f);
    EXPECT_TRUE(rig.Pool()[0]->m_DelButton->gameObject().activeSelf());
}

// The bar shows progress only while a song list is open and the message names its package. The
// test sends the messages itself and downloads nothing.
TEST(TopNav, ProgressFollowsOnlyTheShownPackage) {
    HomeRig rig;
    TopNav& bar = *TopNav::Instance();
    HomeUI::m_PanelType = HomePanelType::SubFolder;
    HomeUI::m_CurSongPkgName = "A";
    // The fraction 0.256 is shown as 25.6 percent.
    bar.Listener()->OnDownloadProgress("A", 0.256f, "");
    EXPECT_TRUE(bar.m_DownloadProgressBG->gameObject().activeSelf());
    EXPECT_EQ(bar.progressText->text(), engine::FormatText(Language::Get("Downloading"), 25.6f));
    // The background is fitted to the text, so a longer text or another language widens it.
    EXPECT_FLOAT_EQ(bar.m_DownloadProgressBG->rectTransform()->sizeDelta.x,
                    bar.progressText->preferredWidth() + TopNav::kProgressMargin);
    bar.Listener()->OnDownloadProgress("B", 0.9f, "other");
    // A message for another package leaves the bar as it was; it neither hides it nor replaces the
    // text.
    EXPECT_EQ(bar.progressText->text(), engine::FormatText(Language::Get("Downloading"), 25.6f));
    HomeUI::m_PanelType = HomePanelType::RootFolder;
    bar.Listener()->OnDownloadProgress("A", 0.5f, "");
    // Back in the package grid, even progress of package A hides the bar, because no song list is
    // open.
    EXPECT_FALSE(bar.m_DownloadProgressBG->gameObject().activeSelf());
}

TEST(TopNav, StaffToggleDeviceCountAndTabs) {
    HomeRig rig;
    MessageBox::EnableShow();
    TopNav& bar = *TopNav::Instance();
    // Starting mode and mode after one press. From 1 or 2 the button goes to 0, and from 0 or -1
    // it goes to 2, so it switches between 0 and 2 and also leads the other values back to them.
    const std::pair<int, int> modes[] = {{1, 0}, {0, 2}, {2, 0}, {-1, 2}};
    for (const auto& [from, to] : modes) {
        LocalConfig::gameViewMode = from;
        bar.OnStaff();
        EXPECT_EQ(LocalConfig::gameViewMode, to) << from;
        EXPECT_EQ(bar.m_StaffImg->color, to == 2 ? TopNav::kOn : TopNav::kOff);
    }
    // The explanation only once.
    EXPECT_TRUE(rig.app.Runtime().Prefs().HasKey("TipsStaffMode"));
    // The mode is a static setting that the rig does not put back, so the test does.
    LocalConfig::gameViewMode = 0;

    bar.ReflashDeviceNum(1);
    EXPECT_TRUE(bar.m_DeviceRedPoint->activeSelf());
    // Takes the red point away by hand, so the next check can tell whether the change from one to
    // two devices brings it back.
    bar.m_DeviceRedPoint->SetActive(false);
    bar.ReflashDeviceNum(2);
    EXPECT_FALSE(bar.m_DeviceRedPoint->activeSelf());
    bar.ReflashDeviceNum(0);
    EXPECT_EQ(bar.m_DeviceNum->text(), "0");

    // The third tab lists the local folder, the second the textbook packages.
    rig.app.Step();
    bar.m_NavButtons[2]->SetIsOn(true);
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::LocalLib);
    bar.m_NavButtons[1]->SetIsOn(true);
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
    // The second tab shares the net library with the home grid and differs only in the genre it
    // sets.
    EXPECT_EQ(Home::m_CurrentSelectGenre, "教材");
    // Each of the two tab changes plays the sound once.
    EXPECT_EQ(rig.app.World().SoundCount("Cancel"), 2);
}

TEST(TopNav, F2AndTheBarsButtonsOpenTheSettingsAndTheDeviceManager) {
    HomeRig rig;
    MessageBox::EnableShow();
    ScreenWorld::Key(KeyCodes::F2);
    rig.app.Step();
    ASSERT_NE(SystemSettingUI::Instance(), nullptr);
    auto layers = BaseUI::EventLayerNames();
    // The names run from the top layer down: the general tab, the settings around it, then the
    // home screen. With fewer than three the reads below would not describe that stack.
    ASSERT_GE(layers.size(), 3u);
    EXPECT_EQ(layers[0], "GeneralSettingUI") << "the settings open on their general tab";
    EXPECT_EQ(layers[1], "SystemSettingUI");
    ScreenWorld::Key(KeyCodes::Escape);
    rig.app.Step();
    // One Escape removes both settings layers, not only the tab on top.
    EXPECT_EQ(BaseUI::EventLayerNames().front(), "HomeUI") << "closed with Escape";

    TopNav& bar = *TopNav::Instance();
    rig.app.World().Click(bar.m_Blue->gameObject());
    rig.app.Step();
    ASSERT_NE(DeviceMgrUI::Instance(), nullptr);
    EXPECT_EQ(BaseUI::EventLayerNames().front(), "DeviceMgrUI");
    // The device manager's count of connected devices reaches the bar.
    ASSERT_TRUE(DeviceMgrUI::reflashDeviceNum);
    // Calls the static callback as the device manager does, so no real device is needed to see the
    // number reach the bar.
    DeviceMgrUI::reflashDeviceNum(3);
    EXPECT_EQ(bar.m_DeviceNum->text(), "3");
}

// The story is hidden by its scale, 0 when folded and 1 when open, and the object's active flag
// plays no part in these checks. A story counts only when its title matches the selected song, so
// one that arrives after the player has moved on is ignored.
TEST(HomeUI, StoryShowsForItsTimeAndOnlyForTheSelectedSong) {
    HomeRig rig;
    rig.Grid(2);
    Home::OnSelectItem(rig.Pool()[0]->view());
    const std::string title = rig.Pool()[0]->m_Folder->title;
    engine::GameObject& story = *rig.ui().m_SongStoryRoot;
    rig.ui().ShowSongStory("another song", "text", 5);
    rig.app.StepFor(0.4);
    EXPECT_FLOAT_EQ(story.transform().localScale().x, 0.f);
    rig.ui().ShowSongStory(title, "a story", 5);
    rig.app.StepFor(0.4);
    EXPECT_FLOAT_EQ(story.transform().localScale().x, 1.f);
    // The button that opens the story is locked while the story is open and is released when it
    // folds.
    EXPECT_FALSE(rig.ui().m_SongStoryFadeIn->interactable);
    // Now 4.4 s of the 5 s have passed, so the story must still be fully open.
    rig.app.StepFor(4.0);
    EXPECT_FLOAT_EQ(story.transform().localScale().x, 1.f);
    rig.app.StepFor(1.0);  // past 5 s: folded away again
    // At 5.4 s the time is over and the folding has had 0.4 s to finish.
    EXPECT_FLOAT_EQ(story.transform().localScale().x, 0.f);
    EXPECT_TRUE(rig.ui().m_SongStoryFadeIn->interactable);

    // The mask hides it at once and the pending hide is gone.
    rig.ui().ShowSongStory(title, "a story", 30);
    rig.app.StepFor(0.4);
    // Closes a story that would otherwise stay for 30 s, so the scale of 0 below can only come
    // from this call.
    rig.ui().HideSongStory();
    rig.app.StepFor(0.4);
    EXPECT_FLOAT_EQ(story.transform().localScale().x, 0.f);
}

// Runs the same moves as the grid test, but from MIDI notes through the real input manager, so the
// mapping from note to pad is covered as well.
TEST(HomeUI, GridMovesByMappedDrumNotesThroughTheInputManager) {
    struct Case {
        int from;
        int note;  // of MIDI device 1
        int to;
    };
    // HT 48 left, FT 43 right, BD 36 down, LT 47 up, SD 38 activates (the tile stays selected).
    const Case cases[] = {{4, 48, 7}, {3, 43, 0}, {1, 36, 5}, {5, 47, 1}, {9, 43, 9}, {6, 36, 6}};
    for (const Case& c : cases) {
        // Declared before the rig, so it is destroyed after the rig and its input manager are
        // gone.
        inputtest::CleanInputState clean;
        // LT and FT get their notes here. HT and BD are used with the mapping the clean state
        // provides.
        inputtest::SetPad(EPad::LT, {inputtest::Key(0), inputtest::Midi(1, 47)});
        inputtest::SetPad(EPad::FT, {inputtest::Key(0), inputtest::Midi(1, 43)});
        HomeRig rig;
        // The manager must exist before the first signal, since the notes go into it directly.
        auto& input = rig.app.Runtime().CreateObject("InputRoot").AddComponent<InputManager>();
        rig.Grid(10);
        Home::OnSelectItem(rig.Pool()[static_cast<size_t>(c.from)]->view());
        input.DeviceSignal(inputtest::Hit(1000, 1, c.note));
        rig.app.Step();
        EXPECT_EQ(rig.SelectedIndex(), c.to) << "note " << c.note << " from " << c.from;
        // A note no pad is mapped to moves nothing.
        input.DeviceSignal(inputtest::Hit(2000, 1, 99));
        rig.app.Step();
        // The selection is compared with the row's result again, so an unmapped note must neither
        // move it nor clear it.
        EXPECT_EQ(rig.SelectedIndex(), c.to);
    }
}

TEST(HomeUI, RightPanelTellsAVersusWaitWhetherItsSongIsLocal) {
    HomeRig rig;
    struct Case {
        std::string root;
        bool local;
    };
    std::string netRoot = AppConst::NetDtxFilePath();
    // The same net root written with backslashes must still count as not local, so the comparison
    // cannot rest on one kind of separator.
    std::replace(netRoot.begin(), netRoot.end(), '/', '\\');
    for (const Case& c : {Case{AppConst::NetDtxFilePath(), false}, Case{netRoot, false},
                          Case{AppConst::DtxFilePath(), true}}) {
        auto song = std::make_shared<Folder>(FolderType::Song);
        song->title = "Song";
        song->rootFolder = c.root;
        // Starts from the opposite value, so the check passes only if the panel really writes the
        // flag.
        VS::IsLocalPK = !c.local;
        rig.ui().RefreshRightPanel(song);
        EXPECT_EQ(VS::IsLocalPK, c.local) << c.root;
    }
    VS::IsLocalPK = false;
}

TEST(HomeUI, ResettingTheStartButtonTakesTheLoadingDialogAway) {
    HomeRig rig;
    // A pending request and an open loading dialog together stand for a start in progress; the
    // reset has to clear both.
    Network::m_CurrentSong = StartGameRequest{};
    LoadingSong::Show(LoadingSong::TYPE::Normal, nullptr, nullptr);
    ASSERT_EQ(ScreenWorld::Stack().front(), "LoadingSong");
    rig.ui().ResetStartButton();
    EXPECT_FALSE(Network::m_CurrentSong.has_value());
    // The dialog is hidden but still exists, ready to be shown again, and it must also have left
    // the stack so that it no longer takes the keys.
    EXPECT_FALSE(LoadingSong::Existing()->gameObject().activeSelf());
    EXPECT_NE(ScreenWorld::Stack().front(), "LoadingSong");
}

// Changes the language while the panels are already built, so the labels must update in place and
// not only when they are created.
TEST(HomeUI, LabelsFollowTheInterfaceLanguage) {
    HomeRig rig;
    SearchUI* search = SearchUI::Instance();
    ASSERT_NE(search, nullptr);
    struct Label {
        const engine::GameObject& root;
        const char* path;
        const char* key;
    };
    const engine::GameObject& home = rig.ui().gameObject();
    const Label labels[] = {{home, "RightPanel/StartGame/Label", "HomeStartGame"},
                            {home, "TopNav/Buttons/SysSet/Label", "NavSettings"},
                            {home, "TopNav/Tabs/NavButton3/Text", "NavLocal"},
                            {home, "StartGameTips", "HomeStartGameTips"},
                            {search->gameObject(), "Panel/Title", "SearchTitle"}};
    // Gives a question mark when the path or its text component is missing, so a renamed object
    // fails with a readable message and not with a crash.
    auto shown = [](const Label& l) {
        const engine::GameObject* o = l.root.Find(l.path);
        return o && o->GetComponent<engine::Text>() ? o->GetComponent<engine::Text>()->text()
                                                    : std::string("?");
    };
    Language& language = *Language::Instance();
    const LANGUAGE before = language.currentLanguage;
    for (LANGUAGE lang : {LANGUAGE::English, LANGUAGE::Chinese}) {
        language.SetCurrentLanguageValue(lang);
        for (const Label& l : labels) {
            const std::string expected = lang == LANGUAGE::English ? language.EnglishDictionary.at(l.key)
                                                                   : language.ChineseDictionary.at(l.key);
            // The dictionary text goes through the same line break expansion as the label,
            // otherwise an entry with a break would never match.
            EXPECT_EQ(shown(l), Language::ExpandLineBreaks(expected))
                << l.path << " in " << LanguageName(lang);
        }
    }
    // If both languages had the same text, the loop could not tell a label that follows from one
    // that does not.
    EXPECT_NE(language.EnglishDictionary.at("NavSettings"), language.ChineseDictionary.at("NavSettings"));
    // The language object outlives the rig, so later tests would otherwise run in the last
    // language of the loop.
    language.SetCurrentLanguageValue(before);
}

TEST(HomeUI, TheHintBarNamesThePadsInTheInterfaceLanguageAndFollowsF3) {
    struct Case {
        LANGUAGE language;
        const char* hint;
    };
    const Case cases[] = {
        {LANGUAGE::Chinese, "确定 [军鼓]    上 [二嗵鼓]    下 [底鼓]    左 [一嗵鼓]    右 [三嗵鼓]"},
        {LANGUAGE::English,
         "OK [Snare]    Up [Low tom]    Down [Bass drum]    Left [High tom]    Right [Floor tom]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LanguageName(c.language));
        HomeRig rig;
        Language& language = *Language::Instance();
        // Set directly and before Show, so the bar takes its text from this language when the
        // screen opens.
        language.currentLanguage = c.language;
        rig.ui().Show();
        engine::GameObject* bar = rig.ui().gameObject().Find("ShortcutPads");
        ASSERT_TRUE(bar && bar->activeSelf());
        const auto* text = bar->GetComponentInChildren<engine::Text>(true);
        EXPECT_EQ(text->text(), c.hint);
        // F3 turns the interface to the other language; the bar follows at once.
        ScreenWorld::Key(KeyCodes::F1 + 2);
        // Picks the row of the other language, which holds the text the bar must have after the
        // switch.
        const Case& other = cases[c.language == LANGUAGE::Chinese ? 1 : 0];
        EXPECT_EQ(language.currentLanguage, other.language);
        // The same text component is read again with no frame in between, so the bar must change
        // in place while the key is handled.
        EXPECT_EQ(text->text(), other.hint);
        // Puts back the language the other tests start from, since this singleton outlives the
        // rig.
        language.currentLanguage = LANGUAGE::Chinese;
    }
}

TEST(HomeUI, F1OpensTheShortcutsPageInTheInterfaceLanguageAndEscapeGoesBack) {
    struct Case {
        LANGUAGE language;
        const char* page;
        const char* title;
    };
    const Case cases[] = {{LANGUAGE::Chinese, "Txt/HotKey_cn", "快捷键"},
                          {LANGUAGE::English, "Txt/HotKey_en", "Keyboard shortcuts"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        HomeRig rig;
        Language::Instance()->currentLanguage = c.language;
        ScreenWorld::Key(KeyCodes::F1);
        HelpUI* page = HelpUI::Instance();
        ASSERT_TRUE(page && page->gameObject().activeSelf());
        EXPECT_EQ(ScreenWorld::Stack().front(), "HelpUI");
        EXPECT_EQ(page->m_Title->text(), c.title);
        // The page must hold the file's text. If the file could not be loaded the comparison is
        // with the word none, so an empty page does not pass.
        EXPECT_EQ(page->m_Text->originText, rig.app.Runtime().Data().LoadText(c.page).value_or("none"));
        ScreenWorld::Key(KeyCodes::Escape);
        EXPECT_FALSE(page->gameObject().activeSelf()) << "Escape closes the page";
        EXPECT_EQ(ScreenWorld::Stack().front(), "HomeUI") << "and hands the keys back";
        // In the package grid Escape opens the question about quitting. Its absence shows that the
        // key was used up by the page.
        EXPECT_FALSE(MessageBox::Instance() && MessageBox::Instance()->gameObject().activeSelf())
            << "the home screen did not see that Escape";
        Language::Instance()->currentLanguage = LANGUAGE::Chinese;
    }
}

TEST(TopNav, TheHelpButtonOpensTheHelpInTheInterfaceLanguage) {
    HomeRig rig;
    Language::Instance()->currentLanguage = LANGUAGE::English;
    // Opens the same page object as F1 does, but with the general help text and title in place of
    // the shortcuts.
    rig.app.World().Click(TopNav::Instance()->m_HelpButton->gameObject());
    HelpUI* page = HelpUI::Instance();
    ASSERT_TRUE(page && page->gameObject().activeSelf());
    EXPECT_EQ(page->m_Title->text(), "Help");
    EXPECT_EQ(page->m_Text->originText, rig.app.Runtime().Data().LoadText("Txt/Help_en").value_or("none"));
    Language::Instance()->currentLanguage = LANGUAGE::Chinese;
}

}  // namespace
