// The home screen's set-up, list binding, previews, right panel, input and panels.
#include "ui/home/HomeUI.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/AppConst.h"
#include "core/AppManager.h"
#include "core/Common.h"
#include "core/Edition.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/PlatformInterface.h"
#include "core/ScreenLog.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/GridLayoutGroup.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "net/Network.h"
#include "net/UserData.h"
#include "net/VS.h"
#include "ui/dialogs/CustomTextWrapper.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/RightTips.h"
#include "ui/framework/DialogPads.h"
#include "ui/framework/ShortcutPads.h"
#include "ui/framework/TextureMgr.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"
#include "ui/home/AutoRobot.h"
#include "ui/home/HorseLamp2.h"
#include "ui/home/ItemH.h"
#include "ui/home/ItemSongLevel.h"
#include "ui/home/ScreenLinks.h"
#include "ui/home/ScrollViewStopDetector.h"
#include "ui/home/TopNav.h"
#include "ui/play/LoadingSong.h"

using ui::Part;
using ui::SetActive;

namespace {

// Every path the screen looks up in its layout.
struct Paths {
    static constexpr const char* Grid = "Grid";
    static constexpr const char* TopNav = "TopNav";
    static constexpr const char* Marquee = "Marquee";
    static constexpr const char* Panel2 = "Panel2";
    static constexpr const char* List = "Panel2/List";
    static constexpr const char* Back = "Panel2/Back";
    static constexpr const char* SongNumber = "Panel2/SongNumber";
    // These two are relative to a scroll view, so one pair serves both the grid and the song list.
    static constexpr const char* Viewport = "Viewport";
    static constexpr const char* Content = "Viewport/Content";
    static constexpr const char* LocalFolderHelp = "LocalFolderHelp";
    static constexpr const char* ItemH = "Templates/ItemH";
    static constexpr const char* ItemV = "Templates/ItemV";
    static constexpr const char* RightPanel = "RightPanel";
    // Paths starting with Mask are looked up from the right panel, while those spelled
    // RightPanel/... start at the screen's root. Searching from the other object would find
    // nothing.
    static constexpr const char* SongLevelRoot = "Mask/SongLevelRoot";
    static constexpr const char* SongInfo = "Mask/SongInfo";
    static constexpr const char* RandomPanel = "Mask/RandomPanel";
    static constexpr const char* Composer = "Mask/SongInfo/Composer/Text";
    static constexpr const char* ComposerRow = "RightPanel/Mask/SongInfo/Composer";
    static constexpr const char* BPM = "Mask/SongInfo/BPM";
    static constexpr const char* RandomStart = "Mask/RandomPanel/RandomStart";
    static constexpr const char* Album0 = "RightPanel/Album/Img0";
    static constexpr const char* Album1 = "RightPanel/Album/Img1";
    static constexpr const char* StartGame = "RightPanel/StartGame";
    static constexpr const char* CreateRoom = "RightPanel/CreateRoom";
    static constexpr const char* CreateRoomText = "RightPanel/CreateRoom/Text";
    static constexpr const char* LeaveRoom = "RightPanel/LeaveRoom";
    static constexpr const char* RankButton = "RightPanel/RankButton";
    static constexpr const char* StoryButton = "RightPanel/StoryButton";
    static constexpr const char* StartTips = "StartGameTips";
    static constexpr const char* DownloadTips = "DownloadTips";
    static constexpr const char* Rank = "SongRank";
    static constexpr const char* RankContent = "SongRank/Content";
    static constexpr const char* RankItem = "SongRank/ItemTemp";
    static constexpr const char* RankClose = "SongRank/Close";
    static constexpr const char* Story = "SongStory";
    static constexpr const char* StoryTitle = "SongStory/Title";
    static constexpr const char* StoryText = "SongStory/Text";
    static constexpr const char* StoryMask = "SongStory/Mask";
    // Inside a rank row.
    static constexpr const char* RankRowBG = "BG";
    static constexpr const char* RankRowDate = "date";
};

constexpr int kBackQuote = '`';
constexpr int kKeyA = 'a';
// The function keys are counted on from F1, which relies on their codes being consecutive.
constexpr int kF2 = engine::KeyCodes::F1 + 1;
constexpr int kF3 = engine::KeyCodes::F1 + 2;
constexpr int kF12 = engine::KeyCodes::F1 + 11;

// Clip names in the story panel's animation; ShowSongStory and HideSongStory play them by these
// names.
constexpr const char* kStoryFadeIn = "anim_SongStory_FadeIn";
constexpr const char* kStoryFadeOut = "anim_SongStory_FadeOut";

// Looks at the view's own switch, not its parents', so a tile still counts as shown while the
// panel around it is hidden. Null reads as not shown.
bool Shown(const ItemH* v) { return v && v->gameObject().activeSelf(); }

}  // namespace

const ui::Needs& HomeUI::LayoutNeeds() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const ui::Needs needs = [] {
        // Joins a view and a part: "Grid" and "Viewport/Content" give "Grid/Viewport/Content".
        auto at = [](const char* view, const char* part) { return std::string(view) + "/" + part; };
        ui::Needs n = {{Paths::Grid, "ScrollRect"},      {at(Paths::Grid, Paths::Content), "GridLayoutGroup"},
                       {Paths::List, "ScrollRect"},      {at(Paths::List, Paths::Content), "GridLayoutGroup"},
                       {Paths::Back, "Button"},          {Paths::SongNumber, "Text"},
                       {Paths::LocalFolderHelp, "Text"}, {Paths::Album0, "Image"},
                       {Paths::Album1, "Image"},         {Paths::StartGame, "Button"},
                       {Paths::CreateRoomText, "Text"},  {Paths::Story, "Animation"},
                       {Paths::StoryMask, "Button"}};
        ui::Append(n, ui::Under(Paths::RightPanel, {{Paths::SongLevelRoot, ""},
                                                    {Paths::Composer, "Text"},
                                                    {Paths::BPM, "Text"},
                                                    {Paths::RandomStart, "Button"}}));
        ui::Append(n,
                   ui::Under(Paths::RankItem, {{Paths::RankRowBG, "Image"}, {Paths::RankRowDate, "Text"}}));
        // The two templates, the navigation bar and the marquee state their own needs; here they
        // are only placed under the paths where this screen holds them.
        ui::Append(n, ui::Under(Paths::ItemH, ItemH::TileNeeds()));
        ui::Append(n, ui::Under(Paths::ItemV, ItemH::RowNeeds()));
        ui::Append(n, ui::Under(Paths::TopNav, TopNav::LayoutNeeds()));
        ui::Append(n, ui::Under(Paths::Marquee, HorseLamp2::LayoutNeeds()));
        return n;
    }();
    return needs;
}

// The order matters. AddHelpers makes the scroll detector that FindParts fills in, and FindParts
// supplies the pointers the later steps use. MakeViews must come before HideUntilNeeded, which
// switches off the level buttons it collected.
void HomeUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    AddHelpers();
    BindLabels();
    FindParts();
    MakeViews();
    ApplyEdition();
    WireButtons();
    ShowLocalFolderHelp();
    HideUntilNeeded();
    BuildKeyActions();
}

void HomeUI::AddHelpers() {
    engine::GameObject& root = gameObject();
    m_ScrollViewStopDetector = &root.AddComponent<ScrollViewStopDetector>();
    m_ScrollViewStopDetector->onScrollStarted = [this] { OnScrollStarted(); };
    m_ScrollViewStopDetector->onScrollStopped = [this] { OnScrollStopped(); };
    // A robot already in the layout is kept; a second one would take over the shared instance
    // pointer.
    if (!root.GetComponent<AutoRobot>()) root.AddComponent<AutoRobot>();
    if (engine::GameObject* bar = root.Find(Paths::TopNav)) bar->AddComponent<TopNav>();
    if (engine::GameObject* marquee = root.Find(Paths::Marquee)) marquee->AddComponent<HorseLamp2>();
}

void HomeUI::BindLabels() {
    // The create-room label is not bound here because code switches its text between waiting and
    // matching. A key bound to it would compete with those changes.
    ui::BindLanguageTexts(gameObject(), {{"Panel2/Back/Name", "HomeBack"},
                                         {"RightPanel/Mask/RandomPanel/Hint", "HomeRandomHint"},
                                         {"RightPanel/Mask/RandomPanel/RandomStart/Label", "HomeRandomStart"},
                                         {"RightPanel/StartGame/Label", "HomeStartGame"},
                                         {"RightPanel/LeaveRoom/Label", "HomeLeaveRoom"},
                                         {"RightPanel/RankButton/Label", "HomeRankButton"},
                                         {"RightPanel/StoryButton/Label", "HomeStoryButton"},
                                         {Paths::StartTips, "HomeStartGameTips"},
                                         {Paths::DownloadTips, "HomeDownloadTips"},
                                         {"SongRank/Title", "HomeSongRankTitle"}});
}

// Collects the parts once, by path. A part the layout lacks stays null, and the methods using it
// check for that before touching it.
void HomeUI::FindParts() {
    engine::GameObject& root = gameObject();
    m_Panel2 = root.Find(Paths::Panel2);
    // The order fixes the indices used throughout: 0 is the grid of packages and 1 the song list.
    // MakeItem also turns the panel type into this index, so the order must match that type's
    // values.
    const char* views[2] = {Paths::Grid, Paths::List};
    for (int i = 0; i < 2; ++i) {
        engine::GameObject* view = root.Find(views[i]);
        m_ScrollView[i] = view ? view->GetComponent<engine::RectTransform>() : nullptr;
        m_ScrollRect[i] = view ? view->GetComponent<engine::ScrollRect>() : nullptr;
        m_LayoutGroup[i] = Part<engine::GridLayoutGroup>(view, Paths::Content);
    }
    // Used without a null check, since AddHelpers has already created the detector. It gets both
    // viewports and contents but the scroll rect of the grid.
    m_ScrollViewStopDetector->viewport = Part<engine::RectTransform>(root.Find(Paths::Grid), Paths::Viewport);
    m_ScrollViewStopDetector->content = Part<engine::RectTransform>(root.Find(Paths::Grid), Paths::Content);
    m_ScrollViewStopDetector->scrollRect = m_ScrollRect[0];
    m_ScrollViewStopDetector->viewport_2 =
        Part<engine::RectTransform>(root.Find(Paths::List), Paths::Viewport);
    m_ScrollViewStopDetector->content_2 = Part<engine::RectTransform>(root.Find(Paths::List), Paths::Content);

    m_LocalFolderHelp = Part<engine::Text>(&root, Paths::LocalFolderHelp);
    m_ItemH = root.Find(Paths::ItemH);
    m_ItemV = root.Find(Paths::ItemV);
    m_RightPanel = root.Find(Paths::RightPanel);
    m_StartGameTips = root.Find(Paths::StartTips);
    m_DownloadTips = root.Find(Paths::DownloadTips);
    m_SongNumber = Part<engine::Text>(&root, Paths::SongNumber);
    m_RightAlbumImg = {Part<engine::Image>(&root, Paths::Album0), Part<engine::Image>(&root, Paths::Album1)};
    m_StartGameButton = Part<engine::Button>(&root, Paths::StartGame);
    m_CreateRoomButton = Part<engine::Button>(&root, Paths::CreateRoom);
    m_LeaveRoomButton = Part<engine::Button>(&root, Paths::LeaveRoom);
    m_SongRankListButton = Part<engine::Button>(&root, Paths::RankButton);
    m_SongStoryFadeIn = Part<engine::Button>(&root, Paths::StoryButton);
    m_SongRankRoot = root.Find(Paths::Rank);
    m_SongRankContent = root.Find(Paths::RankContent);
    m_SongRankItemTemp = root.Find(Paths::RankItem);
    m_SongRankListCloseButton = Part<engine::Button>(&root, Paths::RankClose);
    m_SongStoryRoot = root.Find(Paths::Story);
    m_SongStoryAnim = m_SongStoryRoot ? m_SongStoryRoot->GetComponent<engine::Animation>() : nullptr;
    m_SongStoryTitle = Part<engine::Text>(&root, Paths::StoryTitle);
    if (engine::GameObject* t = root.Find(Paths::StoryText)) {
        m_SongStoryText = t->GetComponent<CustomTextWrapper>();
        // Added only when the layout's story text has no wrapper, so the object does not end up
        // with two.
        if (!m_SongStoryText) m_SongStoryText = &t->AddComponent<CustomTextWrapper>();
    }
    m_SongStoryMask = Part<engine::Button>(&root, Paths::StoryMask);
    m_SongLevelRoot = m_RightPanel ? m_RightPanel->Find(Paths::SongLevelRoot) : nullptr;
    m_SongInfoRoot = m_RightPanel ? m_RightPanel->Find(Paths::SongInfo) : nullptr;
    m_RandomPanelRoot = m_RightPanel ? m_RightPanel->Find(Paths::RandomPanel) : nullptr;
    m_Composer = Part<engine::Text>(m_RightPanel, Paths::Composer);
    m_BPM = Part<engine::Text>(m_RightPanel, Paths::BPM);
    m_RandomStart = Part<engine::Button>(m_RightPanel, Paths::RandomStart);
}

// The back row is an item view of its own and is kept out of the pools, which is why the movement
// methods treat it separately from the songs.
void HomeUI::MakeViews() {
    if (engine::GameObject* back = gameObject().Find(Paths::Back)) {
        m_SubFolderBack = &back->AddComponent<ItemH>(HomePanelType::SubFolder, /*isBack=*/true);
        m_SubFolderBack->m_HomeUI = this;
    }
    // The pools are static and hold plain pointers. Clearing them forgets views of an earlier
    // screen without destroying any object, and leaves an empty pool ready for both panels.
    m_ItemPools[HomePanelType::RootFolder].clear();
    m_ItemPools[HomePanelType::SubFolder].clear();
    // Taken before any song's picture is shown, so it is the layout's own one.
    // RefreshRightAlbumImg returns to it when it is given no picture.
    m_DefaultPreviewImage = m_RightAlbumImg[0] ? m_RightAlbumImg[0]->sprite : nullptr;
    if (m_SongLevelRoot) {
        for (engine::GameObject* child : m_SongLevelRoot->children()) {
            // The buttons are stored in child order, and that position is the level index: button
            // k shows the k-th chart of a song.
            m_SongLevelItemList.push_back(&child->AddComponent<ItemSongLevel>());
        }
    }
}

void HomeUI::ApplyEdition() {
    if (Edition::Of(UserData::channel).HidesComposer()) {
        if (engine::GameObject* row = gameObject().Find(Paths::ComposerRow)) row->SetActive(false);
    }
}

void HomeUI::WireButtons() {
    if (m_StartGameButton) m_StartGameButton->onClick.AddListener([] { Home::StartGame(false); });
    if (m_RandomStart) m_RandomStart->onClick.AddListener([] { Home::RandomStart(); });
    if (m_CreateRoomButton) {
        m_CreateRoomButton->onClick.AddListener([this] {
            if (auto* label = Part<engine::Text>(&gameObject(), Paths::CreateRoomText)) {
                label->SetText(Language::Get("PKWait"));
            }
            // Locks the button against a second press while the request is under way;
            // RefreshPKButton unlocks it and puts the label back.
            m_CreateRoomButton->interactable = false;
            Home::StartGame(true);
        });
    }
    // No versus room is ever pending without the versus client.
    if (m_LeaveRoomButton) m_LeaveRoomButton->onClick.AddListener([this] { RefreshPKButton(); });
    if (m_SongRankListButton) m_SongRankListButton->onClick.AddListener([this] { OnRankButton(); });
    if (m_SongRankListCloseButton) {
        m_SongRankListCloseButton->onClick.AddListener([this] { SetActive(m_SongRankRoot, false); });
    }
    if (m_SongStoryFadeIn) m_SongStoryFadeIn->onClick.AddListener([this] { OnStoryButton(); });
    if (m_SongStoryMask) m_SongStoryMask->onClick.AddListener([this] { HideSongStory(); });
    // Run once at the end so that the buttons match the edition from the start, before any item
    // has been selected.
    RefreshPKButton();
}

// Replaces the layout's help text with one from the data files; if the file cannot be loaded, the
// layout's text stays. The English text is shown as it is, the other one has the song folder
// filled in.
void HomeUI::ShowLocalFolderHelp() {
    if (!m_LocalFolderHelp) return;
    if (Edition::Of(UserData::channel).UsesEnglishResources()) {
        if (auto help = engine::Runtime::Current().Data().LoadText("Txt/LocalFolderHelp_en")) {
            m_LocalFolderHelp->SetText(*help);
        }
    } else if (auto help = engine::Runtime::Current().Data().LoadText("Txt/LocalFolderHelp")) {
        std::string folder = AppConst::DtxFilePath();
        // Android's path for shared storage is replaced by a readable name:
        // "/storage/emulated/0/Songs" is shown as "/内部存储器/Songs". Other paths are shown unchanged.
        if (const size_t at = folder.find("storage/emulated/0"); at != std::string::npos) {
            folder.replace(at, std::string("storage/emulated/0").size(), "内部存储器");
        }
        m_LocalFolderHelp->SetText(engine::FormatText(*help, folder));
    }
}

// Sets the opening state. The item and rank templates are switched off as well, because they serve
// only as models to copy and would otherwise show up as entries.
void HomeUI::HideUntilNeeded() {
    for (ItemSongLevel* level : m_SongLevelItemList) level->gameObject().SetActive(false);
    SetActive(m_SongInfoRoot, false);
    SetActive(m_SongRankItemTemp, false);
    SetActive(m_SongRankRoot, false);
    SetActive(m_ItemH, false);
    SetActive(m_ItemV, false);
    SetActive(m_Panel2, false);
    SetActive(m_DownloadTips, false);
    // The first play is recognised by the preference being absent; its value is not looked at.
    const bool firstPlay = !engine::Runtime::Current().Prefs().HasKey("FirstPlay");
    SetActive(m_StartGameTips, Edition::Of(UserData::channel).ShowsStartHint() && firstPlay);
    SetIPhoneXScreen(PlatformInterface::IsIPhoneX());
}

// Fills one table for keys and pads. Show() hands it to the shortcut display, and the two event
// handlers at the input end run its actions, so a new shortcut needs an entry only here.
void HomeUI::BuildKeyActions() {
    using engine::KeyCodes;
    ui::KeyActions& a = m_KeyActions;
    // Confirming passes the selected item to OnSelectItem once more. The movement methods
    // therefore avoid selecting an item that is already selected.
    a.Keys({KeyCodes::Return, KeyCodes::JoystickButton0}, [] { Home::OnSelectItem(Home::selectedItem); });
    a.Key(KeyCodes::Escape, [this] { OnEscape(); });
    a.Key(kBackQuote, [] {
        if (RightTips* tips = RightTips::Instance()) tips->Show();
    });
    a.Key(kKeyA, [this] { SelectLevel(); });
    a.Key(KeyCodes::Delete, [] { ScreenLog::ShowLog(); });
    a.Key(KeyCodes::UpArrow, [this] { OnUp(); });
    a.Key(KeyCodes::DownArrow, [this] { OnDown(); });
    a.Key(KeyCodes::RightArrow, [this] { OnRight(); });
    a.Key(KeyCodes::LeftArrow, [this] { OnLeft(); });
    // Bound to the key together with Control, so plain Insert does not start the robot.
    a.Key(KeyCodes::Insert, [] { AutoRobot::StartAutoRobot(); }).Control();
    a.Key(KeyCodes::F1, [] { HelpUI::Show(Language::Get("HotKey_cn"), "HotKey_cn", 30, 1.1f); });
    a.Key(kF2, [] { ui::OpenSettings(); });
    a.Key(kF3, [] { ui::FlipLanguage(); });
    a.Key(kF12, [] { Home::RandomStart(); });
    a.Key(KeyCodes::Menu, [] { SwitchLibrary(); });
    // The pads, in the order the hint bar names them.
    ui::ConfirmPad(a, [] { Home::OnSelectItem(Home::selectedItem); });
    a.Pad(EPad::LT, [this] { OnUp(); }).Hint("HintUp");
    a.Pad(EPad::BD, [this] { OnDown(); }).Hint("HintDown");
    a.Pad(EPad::HT, [this] { OnLeft(); }).Hint("HintLeft");
    a.Pad(EPad::FT, [this] { OnRight(); }).Hint("HintRight");
    // Both of these pads step through the levels; they are given no hint text, unlike the four
    // direction pads above.
    a.Pad(EPad::HH, [this] { SelectLevel(); });
    a.Pad(EPad::HHO, [this] { SelectLevel(); });
}

void HomeUI::OnDestroy() {
    // The shared state is reset only by the screen that still owns the instance pointer. If a
    // newer screen has taken over, its pools and selection must survive the end of this one.
    if (m_Instance == this) {
        m_Instance = nullptr;
        m_ItemPools.clear();
        m_PanelType = HomePanelType::RootFolder;
        m_CurSongLevelIndex = 0;
        m_CurSongPkgName.clear();
    }
    BaseUI::OnDestroy();
}

// --- Lists

void HomeUI::CreateItemList(HomePanelType viewType, const std::vector<std::shared_ptr<Folder>>& dataList,
                            const std::shared_ptr<Folder>& backItem, const std::string& songPkgName) {
    // Stored before the active check, so the package name is up to date even when the screen is
    // hidden and no list is built.
    m_CurSongPkgName = songPkgName;
    if (!gameObject().activeInHierarchy()) return;
    std::vector<std::shared_ptr<Folder>> list;
    if (viewType == HomePanelType::SubFolder) {
        SetActive(m_LocalFolderHelp, false);
        list = dataList;
    } else if (Home::m_CurrentScrollView == ScrollViewType::LocalLib) {
        SetActive(m_LocalFolderHelp, dataList.empty());
        list = dataList;
    } else {
        SetActive(m_LocalFolderHelp, false);
        for (const auto& entry : dataList) {
            // The genre is matched as a part of the text, so choosing "Rock" also keeps an entry
            // marked "J-Rock". Null entries are dropped here.
            if (entry && entry->genre.find(Home::m_CurrentSelectGenre) != std::string::npos)
                list.push_back(entry);
        }
    }
    // An unfinished binding is stopped first. Two running at once would write different lists into
    // the same pool, as each one waits between items.
    StopTask(m_BindTask);
    m_BindTask = StartCoroutine(BindItems(viewType, std::move(list), backItem));
}

void HomeUI::StopCreateItemList() { StopTask(m_BindTask); }

// Returns a view that is hidden and scaled to nothing. BindItems gives it a folder, switches it on
// and brings it to full size, so a view used without that step stays invisible.
ItemH* HomeUI::MakeItem(HomePanelType viewType) {
    engine::GameObject* model = viewType == HomePanelType::SubFolder ? m_ItemV : m_ItemH;
    engine::GameObject* parent = nullptr;
    if (engine::RectTransform* view = m_ScrollView[static_cast<int>(viewType)]) {
        parent = view->gameObject().Find(Paths::Content);
    }
    engine::Runtime& rt = runtime();
    // Without a template a bare object is made instead, so the pool still grows to the length of
    // the list.
    engine::GameObject& object = model ? rt.Instantiate(*model, parent) : rt.CreateObject("Item", parent);
    object.SetName(viewType == HomePanelType::SubFolder ? "ItemV" : "ItemH");
    object.transform().SetLocalScale({0, 0, 0});
    object.SetActive(false);
    auto& item = object.AddComponent<ItemH>(viewType);
    item.m_HomeUI = this;
    return &item;
}

// Shows a list by reusing the pool: missing views are added, surplus ones are hidden and kept.
// With 10 views and 7 entries, views 7 to 9 are switched off. The arguments are taken by value
// because the coroutine runs on after the caller has returned.
engine::Task HomeUI::BindItems(HomePanelType viewType, std::vector<std::shared_ptr<Folder>> list,
                               std::shared_ptr<Folder> backItem) {
    if (viewType == HomePanelType::SubFolder && backItem && m_SubFolderBack) {
        m_SubFolderBack->m_Folder = backItem;
        // The link is set both ways: the view knows its folder, and the folder can reach the view
        // that shows it.
        backItem->m_ItemUI = m_SubFolderBack->view();
        m_SubFolderBack->Refresh();
    }
    auto& pool = m_ItemPools[viewType];
    while (pool.size() < list.size()) pool.push_back(MakeItem(viewType));
    for (size_t i = 0; i < pool.size(); ++i) {
        ItemH* view = pool[i];
        if (i >= list.size()) {
            view->gameObject().SetActive(false);
            continue;
        }
        // A view without a folder has never been bound and is still at scale zero, so it has to be
        // enlarged below. Reused views already have their size and skip the animation.
        const bool fresh = !view->m_Folder;
        view->m_Folder = list[i];
        view->m_Index = static_cast<int>(i);
        list[i]->m_ItemUI = view->view();
        view->Refresh();
        view->gameObject().SetActive(true);
        if (fresh) {
            // Only the first few new views pop in one after another. The rest get full size at
            // once, so a long list does not add a wait for each entry.
            if (i < static_cast<size_t>(kPopInCount)) {
                engine::Tween::Scale(view->transform(), {1, 1, 1}, static_cast<float>(kPopInSeconds));
                co_await engine::WaitSeconds(kPopInGap);
            } else {
                view->transform().SetLocalScale({1, 1, 1});
            }
        }
    }
    if (viewType == HomePanelType::SubFolder) {
        // Told only now, when the views are bound and active, because the robot picks its song
        // from the active views of this pool.
        AutoRobot::SelectSong();
        if (m_SongNumber) m_SongNumber->SetText(engine::FormatText(Language::Get("SongNumber"), list.size()));
        // A zero id marks the task as finished, so a later StopTask does not try to stop it.
        m_BindTask = 0;
        co_return;
    }
    StartPreviewLoader();
    co_await engine::WaitSeconds(1.0);
    m_BindTask = 0;
    engine::PreferenceStore& prefs = runtime().Prefs();
    // The download hint appears only while both preferences are absent, that is, before the first
    // play and before the hint's own key is set.
    if (!prefs.HasKey("FirstTipsDownload") && !prefs.HasKey("FirstPlay") && m_DownloadTips) {
        if (m_LayoutGroup[0] && m_LayoutGroup[0]->gameObject().childCount() > 0) {
            glm::vec3 p = m_DownloadTips->transform().position();
            // The hint is lined up with the first tile sideways and keeps its own height and
            // depth.
            p.x = m_LayoutGroup[0]->gameObject().GetChild(0)->transform().position().x;
            m_DownloadTips->transform().SetPosition(p);
        }
        m_DownloadTips->SetActive(true);
    } else {
        SetActive(m_DownloadTips, false);
    }
}

// Hides the views but leaves them in the pool with their folders, so the next binding can reuse
// them.
void HomeUI::DeactiveAllItem(HomePanelType viewType) {
    for (ItemH* view : m_ItemPools[viewType]) {
        view->gameObject().SetActive(false);
        SetActive(view->m_UnzipProgressRoot, false);
    }
}

// The view is only hidden, not taken out of the pool. The positions of the others stay equal to
// their m_Index, which the movement methods rely on.
void HomeUI::RemoveItem(HomePanelType viewType, ItemH* item) {
    for (ItemH* view : m_ItemPools[viewType]) {
        if (view == item) view->gameObject().SetActive(false);
    }
}

int HomeUI::GetActivedItemCount(HomePanelType viewType) const {
    // Searched with find because the method is const; the index operator would add a missing pool.
    const auto it = m_ItemPools.find(viewType);
    if (it == m_ItemPools.end()) return 0;
    return static_cast<int>(std::count_if(it->second.begin(), it->second.end(), Shown));
}

// The song list lies in Panel2 and is switched on or off; the package grid is not touched here.
void HomeUI::Show(HomePanelType type) {
    m_PanelType = type;
    SetActive(m_Panel2, type == HomePanelType::SubFolder);
}

void HomeUI::Show() {
    SetShortcut(m_KeyActions);
    Network::m_CurrentSong.reset();
    BaseUI::Show();
    engine::Log::Info("Home screen shown");
}

// The shown views are collected first, so the animation works on a fixed set even if the pool
// grows during the waits.
engine::Task HomeUI::PopInPanel(HomePanelType type) {
    std::vector<ItemH*> shown;
    for (ItemH* view : m_ItemPools[type]) {
        if (Shown(view)) shown.push_back(view);
    }
    // Every view is shrunk before the first one grows; otherwise those waiting for their turn
    // would stay visible at full size.
    for (ItemH* view : shown) view->transform().SetLocalScale({0, 0, 0});
    for (ItemH* view : shown) {
        view->transform().SetLocalScale({0, 0, 0});
        engine::Tween::Scale(view->transform(), {1, 1, 1}, static_cast<float>(kPopInSeconds));
        co_await engine::WaitSeconds(kPopInGap);
    }
}

// --- Previews

void HomeUI::StartPreviewLoader() { m_PreviewTask = StartCoroutine(LoadPreviews()); }

void HomeUI::StopPreviewLoader() { StopTask(m_PreviewTask); }

// Loading pauses while the list moves, because the set of visible tiles keeps changing. When it
// stops, a new pass starts from the first tile and skips those that already have a picture.
void HomeUI::OnScrollStarted() { StopPreviewLoader(); }

void HomeUI::OnScrollStopped() { StartPreviewLoader(); }

// One pass over the grid that requests pictures for visible tiles only. It gives way after each
// picture, so StopPreviewLoader can end it between two tiles.
engine::Task HomeUI::LoadPreviews() {
    auto& pool = m_ItemPools[HomePanelType::RootFolder];
    for (size_t i = 0; i < pool.size(); ++i) {
        ItemH* view = pool[i];
        if (!Shown(view) || !m_ScrollViewStopDetector->IsItemVisible(view->rectTransform) ||
            !view->m_Folder || view->m_Folder->preImageSprite) {
            continue;
        }
        const std::string key = view->m_Folder->curFolder;
        // Pictures are kept by the package's folder, so a tile bound again to a known package gets
        // its picture without reading the file.
        if (const auto cached = m_PreImagePools.find(key); cached != m_PreImagePools.end()) {
            view->SetPreviewImage(cached->second, false);
            co_await engine::WaitSeconds(0.02);
            continue;
        }
        const std::string path = view->m_Folder->PreviewImagePath();
        std::error_code ec;
        if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
            // The picture arrives later on the main thread, when the tile may be gone. The weak
            // reference lets the callback notice that, and the key is copied so it does not depend
            // on the view.
            std::weak_ptr<ItemH::View> weak = view->view();
            TextureMgr::LoadPreviewTexture(
                path,
                [weak, key](std::shared_ptr<const engine::Sprite> sprite, bool) {
                    // Stored before the view is checked, so the picture is kept for the next pass
                    // even if the tile has disappeared.
                    m_PreImagePools[key] = sprite;
                    if (auto v = weak.lock(); v && v->Item()) v->Item()->SetPreviewImage(sprite, true);
                },
                true);
            // Spaces out the requests to at most about twenty a second, so that a screenful of
            // tiles does not start all its decodes at once.
            co_await engine::WaitSeconds(0.05);
        } else if (view->m_DefaultImg) {
            view->m_DefaultImg->color = {1, 1, 1, 1};
        }
    }
    m_PreviewTask = 0;
}

// --- Right panel

void HomeUI::RefreshRightPanel(const std::shared_ptr<Folder>& itemData) {
    // Switches the panel between its two faces: a folder shows the random start and slides the pad
    // bar in, a song shows its details and levels and slides the bar out. Nothing happens while
    // the screen is hidden or without an entry.
    if (!gameObject().activeInHierarchy() || !itemData) return;
    VS::IsLocalPK = !Home::IsPackageRoot(itemData->rootFolder);
    // Looked up on first use and then kept; as long as the bar has not been found, each call
    // searches again.
    if (!m_ShortcutPads) {
        if (engine::GameObject* bar = gameObject().Find("ShortcutPads"))
            m_ShortcutPads = bar->GetComponent<ShortcutPads>();
    }
    auto slideBar = [this](float y) {
        if (m_ShortcutPads && m_ShortcutPads->m_BG) {
            engine::Tween::AnchorPos(*m_ShortcutPads->m_BG, {m_ShortcutPads->m_BG->anchoredPosition.x, y},
                                     ShortcutPads::kSlideSeconds);
        }
    };
    if (itemData->folderType == FolderType::Folder) {
        SetActive(m_SongLevelRoot, false);
        SetActive(m_SongInfoRoot, false);
        SetActive(m_RandomPanelRoot, true);
        slideBar(ShortcutPads::kShownY);
    } else {
        SetActive(m_SongLevelRoot, true);
        SetActive(m_SongInfoRoot, true);
        SetActive(m_RandomPanelRoot, false);
        slideBar(ShortcutPads::kHiddenY);
        if (m_Composer) m_Composer->SetText(engine::FormatText(Language::Get("Composer"), itemData->artist));
        if (m_BPM) m_BPM->SetText("BPM " + itemData->bpm);
        for (ItemSongLevel* level : m_SongLevelItemList) {
            // Clearing the data matters beyond display: SelectLevel takes a button without data as
            // the end of the song's levels. A leftover entry would let it step to a level this
            // song lacks.
            level->m_Data.reset();
            level->gameObject().SetActive(false);
        }
        // Both lists bound the buttons: never past either.
        const size_t count =
            std::min({itemData->dtxFiles.size(), itemData->dtxLabels.size(), m_SongLevelItemList.size()});
        // With 3 chart files, 2 labels and 5 buttons, count is 2, and the other buttons stay
        // hidden without data.
        for (size_t k = 0; k < count; ++k) {
            ItemSongLevel* level = m_SongLevelItemList[k];
            level->m_Index = static_cast<int>(k);
            level->m_Data = itemData;
            level->m_Label = itemData->dtxLabels[k];
            level->m_DtxFile = itemData->dtxFiles[k];
            // The current level is found by comparing labels. When none matches, no button is
            // marked and the level index keeps its former value.
            const bool selected = level->m_Label == itemData->dtxLabel;
            level->Refresh(selected);
            if (selected) m_CurSongLevelIndex = static_cast<int>(k);
        }
        // A reveal still running for the previous song is stopped, since it carries that song's
        // count and could switch on buttons that now have no level.
        StopTask(m_LevelTask);
        m_LevelTask = StartCoroutine(FadeInLevels(static_cast<int>(count)));
    }
    RefreshPKButton();
    if (m_SongStoryFadeIn) {
        const auto selected = Home::selectedItem ? Home::selectedItem->Entry() : nullptr;
        // The story button needs a selected entry other than the back row and an intro for the
        // song shown.
        SetActive(m_SongStoryFadeIn,
                  selected && selected->title != "Back" && Home::HasIntro(itemData->song_id));
    }
}

// Switches the buttons on one by one. There is no wait after the last, so three levels take 0.2 +
// 2 * 0.02 = 0.24 seconds.
engine::Task HomeUI::FadeInLevels(int count) {
    co_await engine::WaitSeconds(0.2);
    for (int k = 0; k < count && k < static_cast<int>(m_SongLevelItemList.size()); ++k) {
        m_SongLevelItemList[static_cast<size_t>(k)]->gameObject().SetActive(true);
        if (k + 1 < count) co_await engine::WaitSeconds(0.02);
    }
    m_LevelTask = 0;
}

// Crossfades with two images. The one at curAlbumIdx goes underneath, takes the new picture at
// full opacity, and is uncovered as the other fades out above it. Flipping the index makes the
// faded image the next to be filled.
void HomeUI::RefreshRightAlbumImg(std::shared_ptr<const engine::Sprite> img) {
    engine::Image* back = m_RightAlbumImg[static_cast<size_t>(curAlbumIdx)];
    if (!back) return;
    back->gameObject().SetAsFirstSibling();
    // The fade from the previous call may still run on this image and would turn the new picture
    // transparent again. The cast is needed because the address of the colour interface can differ
    // from that of the image.
    runtime().Tweens().KillTarget(static_cast<engine::IColorTarget*>(back),
                                  static_cast<int>(engine::TweenProperty::Color));
    back->color = {1, 1, 1, 1};
    back->sprite = img ? std::move(img) : m_DefaultPreviewImage;
    curAlbumIdx = 1 - curAlbumIdx;
    if (engine::Image* front = m_RightAlbumImg[static_cast<size_t>(curAlbumIdx)]) {
        engine::Tween::ColorTo(*front, front->gameObject(), {1, 1, 1, 0}, 0.5f);
    }
}

// Marks the button whose index is idx and unmarks the other visible ones. Hidden buttons are
// skipped, as they carry no level of the current song.
void HomeUI::RefreshSongLevelList(int idx) {
    m_CurSongLevelIndex = idx;
    for (ItemSongLevel* level : m_SongLevelItemList) {
        if (level->gameObject().activeSelf()) level->Refresh(level->m_Index == idx);
    }
}

// Puts the start area into its resting state. An edition with a plain start button shows only that
// one; otherwise the create-room button appears, with its label and its response to presses
// restored after an earlier press.
void HomeUI::RefreshPKButton() {
    if (Edition::Of(UserData::channel).HasPlainStartButton()) {
        SetActive(m_StartGameButton, true);
        SetActive(m_CreateRoomButton, false);
        return;
    }
    SetActive(m_StartGameButton, false);
    SetActive(m_CreateRoomButton, true);
    if (auto* label = Part<engine::Text>(&gameObject(), Paths::CreateRoomText))
        label->SetText(Language::Get("PKMatch"));
    if (m_CreateRoomButton) m_CreateRoomButton->interactable = true;
    SetActive(m_LeaveRoomButton, false);
}

void HomeUI::ResetStartButton() {
    Network::m_CurrentSong.reset();
    if (LoadingSong* dialog = LoadingSong::Existing()) dialog->Hide();
}

void HomeUI::SetIPhoneXScreen(bool isIPhoneX) {
    if (engine::RectTransform* list = m_ScrollView[1]) {
        const glm::vec2 max = list->offsetMax();
        // Only the left edge moves, to 210 or 120. The bottom offset and the upper right corner
        // are passed back as they were read, so the list changes its width and not its height.
        list->SetOffsets({isIPhoneX ? 210.f : 120.f, list->offsetMin().y}, max);
    }
}

void HomeUI::HideStartHint() { SetActive(m_StartGameTips, false); }

void HomeUI::HideDownloadHint() { SetActive(m_DownloadTips, false); }

// --- Navigation

ItemH* HomeUI::SelectedView() const {
    // The library keeps the selection as a general item view. The cast gives null for no selection
    // or for another kind of view, and the movement methods then fall back to a first item.
    const auto view = std::dynamic_pointer_cast<ItemH::View>(Home::selectedItem);
    return view ? view->Item() : nullptr;
}

void HomeUI::SelectView(ItemH* view) {
    if (view) Home::OnSelectItem(view->view());
}

int HomeUI::ColumnCount() const {
    const engine::GridLayoutGroup* grid = m_LayoutGroup[0];
    if (!grid) return 1;
    const auto* rect = grid->gameObject().GetComponent<engine::RectTransform>();
    const float w = rect ? rect->rect().width : 0;
    // One spacing is added because the last column needs none after it. With width 1000, padding
    // 20 on both sides, spacing 20 and cells of 220, this is 980 / 240 = 4.08, so 4 columns.
    const float columns = (w - grid->padding.left - grid->padding.right + grid->spacing.x) /
                          (grid->cellSize.x + grid->spacing.x);
    // A grid narrower than one cell still has one column.
    return std::max(1, static_cast<int>(std::floor(columns)));
}

// Scrolls just far enough to show a row, and not at all if it is already in view. The content's y
// position is the distance scrolled, so a row lies at its own offset minus that distance.
void HomeUI::ScrollRowIntoView(int panel, int row, bool down) {
    const engine::GridLayoutGroup* grid = m_LayoutGroup[static_cast<size_t>(panel)];
    if (!grid || !m_ScrollView[static_cast<size_t>(panel)]) return;
    auto* content = grid->gameObject().GetComponent<engine::RectTransform>();
    if (!content) return;
    const float s = grid->cellSize.y + grid->spacing.y;
    const float y0 = content->anchoredPosition.y;
    const float h = m_ScrollView[static_cast<size_t>(panel)]->rect().height;
    float target = y0;
    if (down) {
        // The lower edge of the row plus a margin of 20. With a row step of 100, row 5 and a view
        // height of 400, b is 620, so from position 0 the content moves to 220.
        const float b = s * static_cast<float>(row + 1) + 20;
        if (b - y0 <= h) return;
        target = b - h;
    } else {
        // Moving up, the row's upper edge decides: at position 220, row 1 starts at 100, lies
        // above the view and becomes the target.
        if (s * static_cast<float>(row) - y0 >= 0) return;
        target = s * static_cast<float>(row);
    }
    // The target never leaves what the content allows.
    const float limit = std::max(0.f, content->rect().height - h);
    // If the content already stands beyond the limit, its present position serves as the upper
    // bound, so the clamp itself does not pull it back.
    target = std::clamp(target, 0.f, std::max(limit, y0));
    engine::Tween::Value(&gameObject(), y0, target, 0.2f, [this, content](float y) {
        content->anchoredPosition.y = y;
        // Each step of the scroll starts the loader again, because visibility is judged from the
        // present position. The pass begun at the last step is the one that can run to its end.
        StopPreviewLoader();
        StartPreviewLoader();
    });
}

// In the song list, left leads to the back row. In the grid it moves one tile and wraps within the
// row; with nothing selected it picks a starting item.
void HomeUI::OnLeft() {
    const bool list = Home::m_CurrentScrollView == ScrollViewType::SubFolder;
    ItemH* current = SelectedView();
    if (!current) {
        if (list) {
            SelectView(m_SubFolderBack);
        } else if (auto& pool = m_ItemPools[m_PanelType]; !pool.empty()) {
            SelectView(pool.front());
        }
        return;
    }
    if (list) {
        if (current != m_SubFolderBack) SelectView(m_SubFolderBack);
        return;
    }
    auto& pool = m_ItemPools[HomePanelType::RootFolder];
    const int c = ColumnCount();
    const int i = current->m_Index;
    int j = i - 1;
    // With 4 columns, index 4 gives j = 3, which lies before its row's start at 4, so j becomes 7,
    // the end of the same row.
    if (j < (i / c) * c) j += c;
    // The last row may be short: with 6 tiles shown, 7 is brought down to 5.
    j = std::min(j, GetActivedItemCount(HomePanelType::RootFolder) - 1);
    // A row with a single tile wraps onto itself. Selecting that tile again would act like a
    // confirm, so j equal to i is left out.
    if (j >= 0 && j != i && static_cast<size_t>(j) < pool.size()) SelectView(pool[static_cast<size_t>(j)]);
}

// The counterpart of OnLeft: in the song list it leads from the back row to the first song and
// does nothing on a song.
void HomeUI::OnRight() {
    const bool list = Home::m_CurrentScrollView == ScrollViewType::SubFolder;
    ItemH* current = SelectedView();
    if (!current) {
        if (auto& pool = m_ItemPools[m_PanelType]; !pool.empty()) SelectView(pool.front());
        return;
    }
    if (list) {
        auto& pool = m_ItemPools[HomePanelType::SubFolder];
        if (current == m_SubFolderBack && !pool.empty() && Shown(pool.front())) SelectView(pool.front());
        return;
    }
    auto& pool = m_ItemPools[HomePanelType::RootFolder];
    const int c = ColumnCount();
    const int i = current->m_Index;
    int j = i + 1;
    // With 4 columns, index 7 gives 8, the start of the next row, so j returns to 4. In a short
    // last row there is no wrap: from tile 5 of 6, index 6 is missing or hidden and the selection
    // stays.
    if (j >= (i / c + 1) * c) j -= c;
    if (j >= 0 && static_cast<size_t>(j) < pool.size() && Shown(pool[static_cast<size_t>(j)])) {
        SelectView(pool[static_cast<size_t>(j)]);
    }
}

void HomeUI::OnUp() { MoveRow(false); }

void HomeUI::OnDown() { MoveRow(true); }

// Shared by up and down. A row is one entry in the song list and ColumnCount entries in the grid,
// so with 4 columns index 5 moves to 9 or to 1. Leaving the pool at either end changes nothing.
void HomeUI::MoveRow(bool down) {
    const bool list = Home::m_CurrentScrollView == ScrollViewType::SubFolder;
    ItemH* current = SelectedView();
    if (!current) {
        if (auto& pool = m_ItemPools[m_PanelType]; !pool.empty()) SelectView(pool.front());
        return;
    }
    // The back row belongs to no pool, so its index says nothing about a position in the list.
    if (list && current == m_SubFolderBack) return;
    const int panel = list ? 1 : 0;
    auto& pool = m_ItemPools[list ? HomePanelType::SubFolder : HomePanelType::RootFolder];
    const int c = list ? 1 : ColumnCount();
    const int j = current->m_Index + (down ? c : -c);
    if (j < 0 || static_cast<size_t>(j) >= pool.size()) return;
    // Below the last row the pool may hold views kept hidden for reuse.
    if (down && !Shown(pool[static_cast<size_t>(j)])) return;
    SelectView(pool[static_cast<size_t>(j)]);
    // Selected first, then brought into view; j / c turns the item's index into its row.
    ScrollRowIntoView(panel, j / c, down);
}

// Steps to the next level and returns to the first after the last. A song with 3 levels goes 0, 1,
// 2, 0: index 3 is either past the buttons or on a button whose data RefreshRightPanel cleared.
void HomeUI::SelectLevel() {
    if (Home::m_CurrentScrollView != ScrollViewType::SubFolder) return;
    ++m_CurSongLevelIndex;
    if (m_CurSongLevelIndex >= static_cast<int>(m_SongLevelItemList.size()) ||
        !m_SongLevelItemList[static_cast<size_t>(m_CurSongLevelIndex)]->m_Data) {
        m_CurSongLevelIndex = 0;
    }
    // The level is chosen before the song is saved, because starting a song takes the stored
    // level.
    Home::ChooseSongLevel(m_CurSongLevelIndex);
    if (Home::selectedItem) {
        if (const auto entry = Home::selectedItem->Entry()) Common::SaveSongJson(entry->dtxFullPath);
    }
}

// Within a package, Escape acts as the back row; at the top it asks before quitting, and the quit
// action is passed as the dialog's first callback.
void HomeUI::OnEscape() {
    if (Home::m_CurrentScrollView == ScrollViewType::SubFolder) {
        if (m_SubFolderBack) Home::OnSelectItem(m_SubFolderBack->view());
        return;
    }
    MessageBox::Show(
        Language::Get("QuitAppTitle"), Language::Get("QuitAppDesc"), MessageBoxType::YesOrNo,
        [] { AppManager::Quit(); }, nullptr, 30);
}

// Switches between the local and the net library. Inside an opened package neither branch applies
// and the key has no effect.
void HomeUI::SwitchLibrary() {
    if (Home::m_CurrentScrollView == ScrollViewType::LocalLib) {
        Home::OnChangeView(ScrollViewType::NetLib, "");
    } else if (Home::m_CurrentScrollView == ScrollViewType::NetLib) {
        Home::OnChangeView(ScrollViewType::LocalLib, "");
    }
}

void HomeUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    m_KeyActions.HandleKey(evt);
}

void HomeUI::OnPadEventUI(EInputDevice type, int /*deviceID*/, STInputEvent evt) {
    // Keyboard events have their own handler above, so they are dropped here to keep one press
    // from acting twice. Pads are ignored while pad control is switched off.
    if (type == EInputDevice::Keyboard || !LocalConfig::isPadCtrl) return;
    m_KeyActions.HandlePad(evt);
}

// --- Rank list and story

void HomeUI::OnRankButton() {
    const auto entry = Home::selectedItem ? Home::selectedItem->Entry() : nullptr;
    if (!entry || entry->folderType != FolderType::Song) return;
    // The panel is opened before the request, because SetSongRankList discards a result that
    // arrives while the panel is inactive.
    SetActive(m_SongRankRoot, true);
    if (requestRankList) requestRankList(entry->song_id);
}

// Replaces the rows with those of a new result. Anything but an array leaves the list empty, and a
// result for a closed panel is ignored, leaving the old rows in place.
void HomeUI::SetSongRankList(const nlohmann::json& rankList) {
    if (!m_SongRankRoot || !m_SongRankRoot->activeInHierarchy() || !m_SongRankItemTemp || !m_SongRankContent)
        return;
    // Stopped before the rows are destroyed: RevealRankRows works on its own copy of the pointers
    // and would otherwise touch rows that no longer exist.
    StopTask(m_RankTask);
    for (engine::GameObject* row : m_RankList) runtime().Destroy(*row);
    m_RankList.clear();
    if (!rankList.is_array()) return;
    // Server texts: members that are missing or not text read as empty.
    auto member = [](const nlohmann::json& e, const char* key) -> std::string {
        if (!e.is_object()) return {};
        const auto it = e.find(key);
        if (it == e.end() || it->is_null()) return {};
        // A value that is not a string is written out as JSON, so the number 98765 becomes the
        // text "98765"; a missing or null member gives an empty text.
        return it->is_string() ? it->get<std::string>() : it->dump();
    };
    size_t p = 0;
    for (const auto& e : rankList) {
        engine::GameObject& row = runtime().Instantiate(*m_SongRankItemTemp, m_SongRankContent);
        // Kept hidden while it is filled in; RevealRankRows switches the rows on afterwards.
        row.SetActive(false);
        row.transform().SetLocalScale({1, 1, 1});
        if (auto* bg = Part<engine::Image>(&row, Paths::RankRowBG))
            bg->color = p % 2 == 0 ? m_Color1 : m_Color2;
        auto set = [&row](const char* path, const std::string& text) {
            if (auto* t = Part<engine::Text>(&row, path)) t->SetText(text);
        };
        set("index", std::to_string(p + 1) + ".");
        set("title", member(e, "title"));
        set("nickname", member(e, "nickname"));
        set("dtxLabel", member(e, "dtxLabel"));
        set("score", "score: " + member(e, "score"));
        // Only the part before the first space is shown, which drops the time of day. Without a
        // space, find returns npos and substr keeps the whole text.
        const std::string time = member(e, "timeStr");
        set(Paths::RankRowDate, time.substr(0, time.find(' ')));
        m_RankList.push_back(&row);
        ++p;
    }
    if (m_SongRankRoot->activeInHierarchy()) m_RankTask = StartCoroutine(RevealRankRows());
}

engine::Task HomeUI::RevealRankRows() {
    // A copy of the list keeps the loop valid if m_RankList is changed during a wait. Rows whose
    // turn comes while the panel is closed stay hidden.
    const std::vector<engine::GameObject*> rows = m_RankList;
    for (engine::GameObject* row : rows) {
        if (m_SongRankRoot && m_SongRankRoot->activeInHierarchy()) {
            row->SetActive(true);
            if (auto* anim = row->GetComponent<engine::Animation>()) anim->Play();
        }
        co_await engine::WaitSeconds(0.01);
    }
    m_RankTask = 0;
}

// Opens the story for t seconds. With t = 0 it shows nothing and instead puts the panel back to
// its starting pose.
void HomeUI::ShowSongStory(const std::string& title, const std::string& story, float t) {
    if (t == 0) {
        CancelInvoke();
        m_StoryHidePending = false;
        if (m_SongStoryAnim) {
            // Playing, rewinding and then stopping sets the fade-in clip to its beginning without
            // letting it run.
            m_SongStoryAnim->Play(kStoryFadeIn);
            m_SongStoryAnim->SetTime(kStoryFadeIn, 0);
            m_SongStoryAnim->Stop();
        }
        return;
    }
    const auto selected = Home::selectedItem ? Home::selectedItem->Entry() : nullptr;
    // A story that arrives after the selection has moved to another song is dropped, so the panel
    // does not describe the wrong one.
    if (selected && selected->title != title) return;
    // The pending hide of an earlier story is cancelled; it would close this one before its time
    // is up.
    CancelInvoke();
    if (m_SongStoryTitle) m_SongStoryTitle->SetText(title);
    if (m_SongStoryText) m_SongStoryText->SetText(story);
    if (m_SongStoryAnim) m_SongStoryAnim->Play(kStoryFadeIn);
    // While the story is open its button slides to x = -100 and takes no presses; HideSongStory
    // brings it back to 0 and enables it.
    if (m_SongStoryFadeIn) {
        if (auto* rect = m_SongStoryFadeIn->gameObject().GetComponent<engine::RectTransform>()) {
            engine::Tween::AnchorPos(*rect, {-100, rect->anchoredPosition.y}, 0.3f);
        }
        m_SongStoryFadeIn->interactable = false;
    }
    m_StoryHidePending = true;
    Invoke(t, [this] { HideSongStory(); });
}

// Reached by the timer or by a press on the mask. Cancelling first keeps the timer from playing
// the fade-out a second time after a press.
void HomeUI::HideSongStory() {
    CancelInvoke();
    m_StoryHidePending = false;
    if (m_SongStoryAnim) m_SongStoryAnim->Play(kStoryFadeOut);
    if (m_SongStoryFadeIn) {
        if (auto* rect = m_SongStoryFadeIn->gameObject().GetComponent<engine::RectTransform>()) {
            engine::Tween::AnchorPos(*rect, {0, rect->anchoredPosition.y}, 0.3f);
        }
        m_SongStoryFadeIn->interactable = true;
    }
}

void HomeUI::OnStoryButton() {
    const auto entry = Home::selectedItem ? Home::selectedItem->Entry() : nullptr;
    if (!entry) return;
    // Stories are kept by song title. An entry that is not an object, or has no text under the
    // key, gives an empty story and is still shown, for 30 seconds.
    const auto cached = UserData::m_SongStroy.find(entry->title);
    if (cached != UserData::m_SongStroy.end()) {
        std::string story;
        if (cached->second.is_object()) {
            const auto it = cached->second.find("story_cn");
            if (it != cached->second.end() && it->is_string()) story = it->get<std::string>();
        }
        ShowSongStory(entry->title, story, 30);
    } else {
        ShowSongStory("", "", 5);
    }
}

// --- Scrolling

void HomeUI::ScrollTo(engine::RectTransform& targetItem) {
    // Skipped while the screen is hidden, as are the other list updates; the scrolling itself runs
    // as a coroutine of this screen.
    if (!gameObject().activeInHierarchy() || !m_ScrollViewStopDetector) return;
    StartCoroutine(m_ScrollViewStopDetector->SmoothScrollTo(&targetItem));
}

// The id is taken by reference and set to zero, which stands for no task. Calling this twice, or
// after a task has zeroed its own id at its end, therefore does nothing.
void HomeUI::StopTask(engine::TaskId& id) {
    if (id) StopCoroutine(id);
    id = 0;
}
