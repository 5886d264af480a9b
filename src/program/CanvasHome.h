// The library's view of the home screen when the program has a window: every call goes to the
// home screen and its top bar of the main scene while they exist, and does nothing before.
#pragma once

#include "program/IProgramHome.h"

namespace program {

class CanvasHome : public IProgramHome {
public:
    // The home screen comes to the top of the screens.
    void Show() override;
    void Hide() override;
    std::optional<int> CurSongLevelIndex() override;

    bool HomeIsActive() override;
    void CreateItemList(HomePanelType viewType, const std::vector<std::shared_ptr<Folder>>& dataList,
                        const std::shared_ptr<Folder>& backItem, const std::string& songPkgName) override;
    void StopCreateItemList() override;
    void DeactiveAllItem(HomePanelType viewType) override;
    void RemoveItem(HomePanelType viewType, const std::shared_ptr<IItemView>& item) override;
    void HomeShow(HomePanelType type) override;
    void HomeHide() override { Hide(); }
    HomePanelType PanelType() override;
    void ScrollSongListToTop() override;
    std::vector<std::shared_ptr<IItemView>> SongListItems() override;
    void RefreshRightPanel(const std::shared_ptr<Folder>& itemData) override;
    void RefreshRightAlbumImg(const std::shared_ptr<Folder>& itemData) override;
    void RefreshSongLevelList(int idx) override;
    void ResetStartButton() override;
    void HideStartHint() override;
    void HideDownloadHint() override;
    void RefreshDownloadProgress(bool active, float value, const std::string& text) override;
    std::shared_ptr<ProgressListener> TopNav() override;
    void ClearPreviewSprite() override;
    // A movie-only song plays on the video screen.
    void PlayVideo(const std::string& path) override;

private:
    bool m_Listed = false;
};

}  // namespace program
