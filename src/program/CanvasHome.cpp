// Forwarding to the home screen of the main scene.
#include "program/CanvasHome.h"

#include "core/AppConst.h"
#include "engine/Log.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "ui/framework/TextureMgr.h"
#include "ui/home/HomeUI.h"
#include "ui/home/ItemH.h"
#include "ui/home/TopNav.h"
#include "ui/play/VideoUI.h"

namespace program {

namespace {

// Passes the library's calls on to the home screen or its top bar, looking the instance up anew
// for each call instead of keeping a pointer. The level index, panel type, package name and item
// pools are statics of HomeUI, so they can be read or set without an instance. Show also fills the
// package grid the first time, guarded by m_Listed, and LogList reports how many entries a visible
// list receives.
void LogList(size_t entries) {
    const char* where = Home::m_CurrentScrollView == ScrollViewType::LocalLib ? "the local songs"
                        : Home::m_CurrentScrollView == ScrollViewType::NetLib ? "the song packages"
                                                                              : "a song list";
    engine::Log::Info("Home screen lists " + std::to_string(entries) +
                      (entries == 1 ? " entry" : " entries") + " of " + where);
}

}  // namespace

void CanvasHome::Show() {
    HomeUI* home = HomeUI::Instance();
    if (!home) return;
    home->Show();
    // The first time, the view of the tab that is on is listed (the package grid).
    if (!m_Listed) {
        // Set even when another view is on, in which case nothing is listed here, then or later.
        // Without a home screen the method has already returned, so the flag stays clear and a
        // later call still gets its first listing.
        m_Listed = true;
        // The library's own view is the package grid already, so it is entered, not changed to.
        if (Home::m_CurrentScrollView == ScrollViewType::NetLib) {
            Home::EnterSubFolder(AppConst::NetDtxFilePath(), "", ScrollViewType::NetLib);
            home->Show(HomePanelType::RootFolder);
        }
    }
}

void CanvasHome::Hide() {
    if (HomeUI* home = HomeUI::Instance()) home->Hide();
}

// The result always holds a value, even with no home screen, because it is made from a static.
std::optional<int> CanvasHome::CurSongLevelIndex() { return HomeUI::m_CurSongLevelIndex; }

bool CanvasHome::HomeIsActive() {
    HomeUI* home = HomeUI::Instance();
    return home && home->gameObject().activeInHierarchy();
}

void CanvasHome::CreateItemList(HomePanelType viewType, const std::vector<std::shared_ptr<Folder>>& dataList,
                                const std::shared_ptr<Folder>& backItem, const std::string& songPkgName) {
    if (HomeUI* home = HomeUI::Instance()) {
        // Only the log line depends on the screen being visible; a hidden home screen still gets
        // its list.
        if (home->gameObject().activeInHierarchy()) LogList(dataList.size());
        home->CreateItemList(viewType, dataList, backItem, songPkgName);
    } else {
        // With no screen the entries and the back item are dropped, but the package name is kept
        // in the static.
        HomeUI::m_CurSongPkgName = songPkgName;
    }
}

void CanvasHome::StopCreateItemList() {
    if (HomeUI* home = HomeUI::Instance()) home->StopCreateItemList();
}

void CanvasHome::DeactiveAllItem(HomePanelType viewType) {
    if (HomeUI* home = HomeUI::Instance()) home->DeactiveAllItem(viewType);
}

void CanvasHome::RemoveItem(HomePanelType viewType, const std::shared_ptr<IItemView>& item) {
    // The library knows items only as IItemView. A null item, or a view that is not an
    // ItemH::View, casts to null and is ignored.
    const auto view = std::dynamic_pointer_cast<ItemH::View>(item);
    if (HomeUI* home = HomeUI::Instance(); home && view) home->RemoveItem(viewType, view->Item());
}

void CanvasHome::HomeShow(HomePanelType type) {
    if (HomeUI* home = HomeUI::Instance()) home->Show(type);
}

HomePanelType CanvasHome::PanelType() { return HomeUI::m_PanelType; }

void CanvasHome::ScrollSongListToTop() {
    HomeUI* home = HomeUI::Instance();
    if (!home || !home->m_ScrollRect[1]) return;
    // 1 is the top end of the scroll range. Movement is stopped as well, or a scroll still under
    // way could carry the list off again.
    home->m_ScrollRect[1]->SetVerticalNormalizedPosition(1);
    home->m_ScrollRect[1]->StopMovement();
}

std::vector<std::shared_ptr<IItemView>> CanvasHome::SongListItems() {
    std::vector<std::shared_ptr<IItemView>> out;
    for (ItemH* view : HomeUI::m_ItemPools[HomePanelType::SubFolder]) {
        // Pooled items that are switched off are skipped, so the result can be shorter than the
        // pool.
        if (view->gameObject().activeSelf()) out.push_back(view->view());
    }
    return out;
}

void CanvasHome::RefreshRightPanel(const std::shared_ptr<Folder>& itemData) {
    if (HomeUI* home = HomeUI::Instance()) home->RefreshRightPanel(itemData);
}

void CanvasHome::RefreshRightAlbumImg(const std::shared_ptr<Folder>& itemData) {
    HomeUI* home = HomeUI::Instance();
    if (!home) return;
    // A null item and an item without a picture both end as a null sprite, which is passed on
    // rather than skipped.
    const auto picture = itemData ? itemData->preImageSprite : nullptr;
    home->RefreshRightAlbumImg(picture ? picture->sprite : nullptr);
}

void CanvasHome::RefreshSongLevelList(int idx) {
    if (HomeUI* home = HomeUI::Instance()) home->RefreshSongLevelList(idx);
}

void CanvasHome::ResetStartButton() {
    if (HomeUI* home = HomeUI::Instance()) home->ResetStartButton();
}

void CanvasHome::HideStartHint() {
    if (HomeUI* home = HomeUI::Instance()) home->HideStartHint();
}

void CanvasHome::HideDownloadHint() {
    if (HomeUI* home = HomeUI::Instance()) home->HideDownloadHint();
}

void CanvasHome::RefreshDownloadProgress(bool active, float value, const std::string& text) {
    // The leading :: is needed: inside this class, plain TopNav names the member function and
    // hides the top bar's class.
    if (::TopNav* bar = ::TopNav::Instance()) bar->RefreshDownloadProgress(active, value, text);
}

std::shared_ptr<ProgressListener> CanvasHome::TopNav() {
    ::TopNav* bar = ::TopNav::Instance();
    // Null while there is no top bar, so the caller has to check before reporting progress.
    return bar ? bar->Listener() : nullptr;
}

void CanvasHome::ClearPreviewSprite() { TextureMgr::ClearPreviewSprite(); }

void CanvasHome::PlayVideo(const std::string& path) { VideoUI::PlayMovie(path); }

}  // namespace program
