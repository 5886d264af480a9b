// Recording fakes of what the song library calls: the home screen (which binds fake item views to
// the entries it is given, as the real one binds its pooled views), the sound front and the
// game-server client. Installed for the lifetime of the object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/Folder.h"
#include "library/IItemView.h"
#include "library/LibraryServices.h"

namespace testsupport {

class FakeItemView : public IItemView {
public:
    FakeItemView(std::shared_ptr<Folder> entry, bool isBack = false)
        : m_Entry(std::move(entry)), m_IsBack(isBack) {}
    std::shared_ptr<Folder> Entry() const override { return m_Entry; }
    bool IsBackRow() const override { return m_IsBack; }
    bool IsShown() const override { return shown; }
    void OnSelect(bool isSelected) override { selected.push_back(isSelected); }
    void Refresh() override { ++refreshes; }
    void LoadPreviewImage(bool) override { ++previewLoads; }
    void ScrollTo() override { ++scrolls; }

    void Bind(std::shared_ptr<Folder> entry) { m_Entry = std::move(entry); }
    bool IsSelected() const { return !selected.empty() && selected.back(); }

    bool shown = true;
    std::vector<bool> selected;  // every OnSelect, in order
    int refreshes = 0;
    int previewLoads = 0;
    int scrolls = 0;

private:
    std::shared_ptr<Folder> m_Entry;
    bool m_IsBack;
};

class RecordingLibrary : public ILibraryScreens, public ILibraryOnline {
public:
    struct ListCall {
        HomePanelType panel;
        std::vector<std::shared_ptr<Folder>> list;
        std::shared_ptr<Folder> back;
        std::string songPkgName;
        // "curFolder" of each entry, in list order.
        std::vector<std::string> Folders() const;
        std::vector<std::string> Titles() const;
    };

    RecordingLibrary();
    ~RecordingLibrary() override;
    RecordingLibrary(const RecordingLibrary&) = delete;
    RecordingLibrary& operator=(const RecordingLibrary&) = delete;

    // --- Screens
    bool HomeIsActive() override { return homeActive; }
    void CreateItemList(HomePanelType viewType, const std::vector<std::shared_ptr<Folder>>& dataList,
                        const std::shared_ptr<Folder>& backItem, const std::string& songPkgName) override;
    void StopCreateItemList() override { Add("StopCreateItemList"); }
    void DeactiveAllItem(HomePanelType viewType) override;
    void RemoveItem(HomePanelType viewType, const std::shared_ptr<IItemView>& item) override;
    void HomeShow(HomePanelType type) override;
    void HomeHide() override { Add("HomeHide"); }
    HomePanelType PanelType() override { return panelType; }
    void ScrollSongListToTop() override { Add("ScrollSongListToTop"); }
    std::vector<std::shared_ptr<IItemView>> SongListItems() override;
    void RefreshRightPanel(const std::shared_ptr<Folder>& itemData) override;
    void RefreshRightAlbumImg(const std::shared_ptr<Folder>&) override { Add("RefreshRightAlbumImg"); }
    void RefreshSongLevelList(int idx) override { Add("RefreshSongLevelList " + std::to_string(idx)); }
    void ResetStartButton() override;
    void HideStartHint() override { Add("HideStartHint"); }
    void HideDownloadHint() override { Add("HideDownloadHint"); }
    void RefreshDownloadProgress(bool active, float value, const std::string& text) override;
    void PlayVideo(const std::string& path) override { Add("PlayVideo " + path); }
    void ClearPreviewSprite() override { Add("ClearPreviewSprite"); }

    // --- Sound front and game-server client
    void PlayPreviewSound(const std::string& path) override { Add("PlayPreviewSound " + path); }
    void StopPreviewSound() override { Add("StopPreviewSound"); }
    void PlaySoundEffect(const std::string& key) override { Add("PlaySoundEffect " + key); }
    bool StartIsPending() override { return pending; }
    void StartGame(const SongStart& start) override;
    void GetSongStory(int songId, const std::string& title) override;
    bool VersionToReview() override { return versionToReview; }

    // The item view bound to the entry of that folder in the panel's last list; null when none.
    std::shared_ptr<FakeItemView> Item(const std::string& curFolder,
                                       HomePanelType panel = HomePanelType::SubFolder) const;
    // The song list's back row of the last list.
    std::shared_ptr<FakeItemView> BackRow() const { return m_Back; }
    // The last list shown on that panel; null before any.
    const ListCall* LastList(HomePanelType panel) const;
    // Names of every call, in order ("CreateItemList", "PlayPreviewSound <path>", ...).
    bool Has(const std::string& call) const;
    int Count(const std::string& call) const;
    void Add(std::string call) { calls.push_back(std::move(call)); }

    bool homeActive = true;
    HomePanelType panelType = HomePanelType::RootFolder;
    bool pending = false;     // a start request waits for the server
    bool pendOnStart = true;  // StartGame leaves a request pending, as the client does
    bool versionToReview = false;
    std::vector<std::string> calls;
    std::vector<ListCall> lists;
    std::vector<SongStart> starts;
    struct Progress {
        bool active;
        float value;
        std::string text;
    };
    std::vector<Progress> progress;

private:
    std::map<HomePanelType, std::vector<std::shared_ptr<FakeItemView>>> m_Items;
    std::shared_ptr<FakeItemView> m_Back;
};

}  // namespace testsupport
