// The home screen: the song library as a grid of package tiles or a one-column song list, the right
// panel with the selected entry's levels and details, the start and versus buttons, the song's rank
// list and story panels, first-use hints, and navigation of it all by keys and drum pads. It holds
// no library logic: the library (Home) builds the lists and calls it, and every action calls back
// into the library. One instance, made with the main scene. Main thread.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Task.h"
#include "engine/render/Sprite.h"
#include "library/ILibraryScreens.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Animation;
class Button;
class GridLayoutGroup;
class Image;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace engine

class Folder;
class ItemH;
class ItemSongLevel;
class ScrollViewStopDetector;
class ShortcutPads;
class CustomTextWrapper;

class HomeUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/HomeUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr int kPopInCount = 20;
    static constexpr double kPopInSeconds = 0.1;
    static constexpr double kPopInGap = 0.007;

    static HomeUI* Instance() { return m_Instance; }

    void Awake() override;
    void OnDestroy() override;

    // --- Called by the library
    void CreateItemList(HomePanelType viewType, const std::vector<std::shared_ptr<Folder>>& dataList,
                        const std::shared_ptr<Folder>& backItem, const std::string& songPkgName = "");
    void StopCreateItemList();
    void DeactiveAllItem(HomePanelType viewType);
    void RemoveItem(HomePanelType viewType, ItemH* item);
    int GetActivedItemCount(HomePanelType viewType) const;
    void Show(HomePanelType type);
    void Show() override;
    void RefreshRightPanel(const std::shared_ptr<Folder>& itemData);
    void RefreshRightAlbumImg(std::shared_ptr<const engine::Sprite> img);
    void RefreshSongLevelList(int idx);
    void RefreshPKButton();
    void ResetStartButton();
    void SetIPhoneXScreen(bool isIPhoneX);
    void HideStartHint();
    void HideDownloadHint();

    // --- Navigation
    void OnLeft();
    void OnRight();
    void OnUp();
    void OnDown();

    // --- Rank list and story
    void SetSongRankList(const nlohmann::json& rankList);
    void ShowSongStory(const std::string& title, const std::string& story, float t);
    void HideSongStory();

    // --- Scrolling and previews
    void ScrollTo(engine::RectTransform& targetItem);
    void OnScrollStarted();
    void OnScrollStopped();
    void StartPreviewLoader();
    void StopPreviewLoader();
    // The grid's column count as the navigation sees it (at least one).
    int ColumnCount() const;
    // The screen's keys and pads; the hint bar names its hinted pads.
    const ui::KeyActions& KeyTable() const { return m_KeyActions; }

    // --- Static state
    static inline HomeUI* m_Instance = nullptr;
    static inline std::map<HomePanelType, std::vector<ItemH*>> m_ItemPools;
    static inline std::map<std::string, std::shared_ptr<const engine::Sprite>> m_PreImagePools;
    static inline int m_CurSongLevelIndex = 0;
    static inline HomePanelType m_PanelType = HomePanelType::RootFolder;
    static inline std::string m_CurSongPkgName;
    static inline std::shared_ptr<const engine::Sprite> m_DefaultPreviewImage;
    // Asks the game server for a song's rank list; the reply comes back through SetSongRankList.
    static inline std::function<void(int songId)> requestRankList;

    // --- Scene references
    engine::GameObject* m_Panel2 = nullptr;
    std::array<engine::RectTransform*, 2> m_ScrollView{};
    std::array<engine::ScrollRect*, 2> m_ScrollRect{};
    std::array<engine::GridLayoutGroup*, 2> m_LayoutGroup{};
    engine::Text* m_LocalFolderHelp = nullptr;
    engine::GameObject* m_ItemH = nullptr;
    engine::GameObject* m_ItemV = nullptr;
    engine::GameObject* m_RightPanel = nullptr;
    engine::GameObject* m_StartGameTips = nullptr;
    engine::GameObject* m_DownloadTips = nullptr;
    engine::GameObject* m_SongLevelRoot = nullptr;
    engine::GameObject* m_SongInfoRoot = nullptr;
    engine::GameObject* m_RandomPanelRoot = nullptr;
    ShortcutPads* m_ShortcutPads = nullptr;
    std::array<engine::Image*, 2> m_RightAlbumImg{};
    engine::Text* m_Composer = nullptr;
    engine::Text* m_BPM = nullptr;
    engine::Text* m_SongNumber = nullptr;
    ItemH* m_SubFolderBack = nullptr;
    std::vector<ItemSongLevel*> m_SongLevelItemList;
    engine::GameObject* m_SongRankRoot = nullptr;
    engine::GameObject* m_SongRankContent = nullptr;
    engine::GameObject* m_SongRankItemTemp = nullptr;
    engine::Button* m_SongRankListButton = nullptr;
    engine::Button* m_SongRankListCloseButton = nullptr;
    engine::Button* m_RandomStart = nullptr;
    engine::Button* m_StartGameButton = nullptr;
    engine::Button* m_CreateRoomButton = nullptr;
    engine::Button* m_LeaveRoomButton = nullptr;
    engine::Animation* m_SongStoryAnim = nullptr;
    engine::GameObject* m_SongStoryRoot = nullptr;
    CustomTextWrapper* m_SongStoryText = nullptr;
    engine::Text* m_SongStoryTitle = nullptr;
    engine::Button* m_SongStoryFadeIn = nullptr;
    engine::Button* m_SongStoryMask = nullptr;
    ScrollViewStopDetector* m_ScrollViewStopDetector = nullptr;

    int curAlbumIdx = 0;
    std::vector<engine::GameObject*> m_RankList;
    static constexpr engine::Color m_Color1{0.23f, 0.39f, 0.62f, 1};
    static constexpr engine::Color m_Color2{0.17f, 0.3f, 0.47f, 1};

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;
    void OnPadEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    // The set-up's steps, in order.
    void AddHelpers();
    void BindLabels();
    void FindParts();
    void MakeViews();
    void ApplyEdition();
    void WireButtons();
    void ShowLocalFolderHelp();
    void HideUntilNeeded();
    void BuildKeyActions();

    // Escape: up from a song list, else the quit question.
    void OnEscape();
    // Menu: the local library and the net library swap.
    static void SwitchLibrary();
    // One row up or down in the grid, one entry in the song list.
    void MoveRow(bool down);
    engine::Task BindItems(HomePanelType viewType, std::vector<std::shared_ptr<Folder>> list,
                           std::shared_ptr<Folder> backItem);
    engine::Task LoadPreviews();
    engine::Task FadeInLevels(int count);
    engine::Task RevealRankRows();
    engine::Task PopInPanel(HomePanelType type);
    ItemH* MakeItem(HomePanelType viewType);
    void SelectLevel();
    void SelectView(ItemH* view);
    // The selected view of the library, when it is one of this screen's.
    ItemH* SelectedView() const;
    // Scrolls the layout of the panel so that row `row` is in view (the arrow moves).
    void ScrollRowIntoView(int panel, int row, bool down);
    void OnRankButton();
    void OnStoryButton();
    void StopTask(engine::TaskId& id);

    engine::TaskId m_BindTask = 0;
    engine::TaskId m_PreviewTask = 0;
    engine::TaskId m_LevelTask = 0;
    engine::TaskId m_RankTask = 0;
    bool m_StoryHidePending = false;
    ui::KeyActions m_KeyActions;
};
