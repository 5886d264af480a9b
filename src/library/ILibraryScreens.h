// What the song library calls of the screens: the home screen with its grid and song list, the
// top bar's progress, the video screen and the preview-picture cache. Do-nothing until the screens
// install themselves (LibraryServices); tests install a recording fake. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Folder;
class IItemView;
class ProgressListener;

// The home screen's two panels: the grid (packages, or the local root's folders) and the song list.
enum class HomePanelType : int { RootFolder = 0, SubFolder = 1 };

class ILibraryScreens {
public:
    virtual ~ILibraryScreens() = default;

    // The home screen is visible.
    virtual bool HomeIsActive() { return false; }
    // Binds the panel's item views to the entries in list order; backItem goes into the song list's
    // back row. songPkgName names the package whose download the top bar follows.
    virtual void CreateItemList(HomePanelType /*viewType*/,
                                const std::vector<std::shared_ptr<Folder>>& /*dataList*/,
                                const std::shared_ptr<Folder>& /*backItem*/,
                                const std::string& /*songPkgName*/) {}
    virtual void StopCreateItemList() {}
    virtual void DeactiveAllItem(HomePanelType /*viewType*/) {}
    virtual void RemoveItem(HomePanelType /*viewType*/, const std::shared_ptr<IItemView>& /*item*/) {}
    // Shows the song list for SubFolder, the grid for RootFolder.
    virtual void HomeShow(HomePanelType /*type*/) {}
    virtual void HomeHide() {}
    // The panel shown last.
    virtual HomePanelType PanelType() { return HomePanelType::RootFolder; }
    // The song list scrolls to its top and stops scrolling.
    virtual void ScrollSongListToTop() {}
    // The items of the song list that are shown, in list order.
    virtual std::vector<std::shared_ptr<IItemView>> SongListItems() { return {}; }

    // The right panel: levels, composer and tempo of a song, or the random-start panel.
    virtual void RefreshRightPanel(const std::shared_ptr<Folder>& /*itemData*/) {}
    // The album picture cross-fades to the entry's preview picture (none: the default picture).
    virtual void RefreshRightAlbumImg(const std::shared_ptr<Folder>& /*itemData*/) {}
    virtual void RefreshSongLevelList(int /*idx*/) {}
    // Clears the pending start request and hides the song-loading panel.
    virtual void ResetStartButton() {}
    virtual void HideStartHint() {}
    virtual void HideDownloadHint() {}

    // The top bar's progress bar; the listing and the search show their waiting text in it.
    virtual void RefreshDownloadProgress(bool /*active*/, float /*value*/, const std::string& /*text*/) {}
    // The top bar as a listener of package downloads; none while there is no top bar.
    virtual std::shared_ptr<ProgressListener> TopNav() { return nullptr; }

    // The video screen plays a video-only song, with its sound, from its start.
    virtual void PlayVideo(const std::string& /*path*/) {}
    // Releases the unscaled preview pictures.
    virtual void ClearPreviewSprite() {}
};
