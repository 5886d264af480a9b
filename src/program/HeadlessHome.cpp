// The home screen as lists in the log.
#include "program/HeadlessHome.h"

#include "engine/Log.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "net/Network.h"

namespace program {

namespace {

// Builds one log line such as "  [song] Title (folder) not downloaded". The box tag has an extra
// space so that titles line up, and every type other than Song is printed as a box.
std::string Describe(const Folder& entry) {
    std::string line = entry.folderType == FolderType::Song ? "  [song] " : "  [box]  ";
    line += entry.title + " (" + entry.curFolder + ")";
    if (entry.state == DownloadState::NeedDownload) line += " not downloaded";
    if (entry.state == DownloadState::Downloading) line += " downloading";
    return line;
}

}  // namespace

// Entry and visibility are set together, so a view can be hidden and still keep its entry, as
// DeactiveAllItem does; a null entry releases the folder.
void HeadlessHome::Item::Bind(std::shared_ptr<Folder> entry, bool shown) {
    m_Entry = std::move(entry);
    m_Shown = shown;
}

// Both callbacks capture this, while TopNav() hands out shared pointers to the listener, so nobody
// may report progress through it once this object is gone.
HeadlessHome::HeadlessHome() {
    m_TopNav->OnDownloadProgress = [this](const std::string& package, float progress,
                                          const std::string& text) {
        // The first report of a package creates the pair 0 and empty text, so progress below one
        // tenth logs nothing at first.
        auto& [tenths, shown] = m_Shown[package];
        // Cuts down to whole tenths: 0.37 gives 3 and logs 30%, and a following 0.39 gives 3 again
        // and logs nothing.
        const int now = static_cast<int>(progress * 10);
        if (text.empty() && now != tenths) {
            engine::Log::Info("Download " + package + ": " + std::to_string(now * 10) + "%");
        } else if (!text.empty() && text != shown) {
            engine::Log::Info("Download " + package + ": " + text);
        }
        tenths = now;
        shown = text;
    };
    m_TopNav->OnDownloadFinish = [this] {
        engine::Log::Info("Download finished");
        // Forgets the packages, so a later fetch of the same one is logged from the start again.
        m_Shown.clear();
    };
}

void HeadlessHome::Show() {
    m_Active = true;
    // The pending start is cleared whenever the home screen comes back.
    Network::m_CurrentSong.reset();
    // m_Active has to be true by now, because CreateItemList ignores lists while the home screen
    // is inactive.
    Home::OnChangeView(ScrollViewType::LocalLib, Home::m_CurrentSelectGenre);
}

void HeadlessHome::CreateItemList(HomePanelType viewType,
                                  const std::vector<std::shared_ptr<Folder>>& dataList,
                                  const std::shared_ptr<Folder>& backItem, const std::string& songPkgName) {
    if (!m_Active) return;
    const bool songList = viewType == HomePanelType::SubFolder;
    engine::Log::Info(std::string("Library ") + (songList ? "song list" : "grid") +
                      (songPkgName.empty() ? std::string() : " of " + songPkgName) + ": " +
                      std::to_string(dataList.size()) + (dataList.size() == 1 ? " entry" : " entries"));
    // Each panel keeps its own views and reuses them from list to list, so a view held by a caller
    // may later show another entry.
    auto& items = m_Items[viewType];
    for (size_t i = 0; i < dataList.size(); ++i) {
        if (i == items.size()) items.push_back(std::make_shared<Item>(false));
        items[i]->Bind(dataList[i], true);
        // Links the folder back to its view, so the entry and the view can each be reached from
        // the other.
        dataList[i]->m_ItemUI = items[i];
        engine::Log::Info(Describe(*dataList[i]));
    }
    // Views beyond the new list are emptied and hidden: after a list of 5, a list of 3 clears
    // views 3 and 4. Otherwise FindItem and SongListItems would still return old entries.
    for (size_t i = dataList.size(); i < items.size(); ++i) items[i]->Bind(nullptr, false);
    if (songList) {
        // The back row is kept outside m_Items, so those two methods don't return it. Without a
        // back entry it is hidden.
        m_Back->Bind(backItem, backItem != nullptr);
        if (backItem) backItem->m_ItemUI = m_Back;
    }
    // Comes last, so the callback can already look up the new items.
    if (onList) onList(viewType);
}

void HeadlessHome::DeactiveAllItem(HomePanelType viewType) {
    // The entries stay bound; only the shown flag drops.
    for (auto& item : m_Items[viewType]) item->Bind(item->Entry(), false);
}

std::vector<std::shared_ptr<IItemView>> HeadlessHome::SongListItems() {
    std::vector<std::shared_ptr<IItemView>> out;
    for (const auto& item : m_Items[HomePanelType::SubFolder]) {
        if (item->IsShown()) out.push_back(item);
    }
    return out;
}

void HeadlessHome::ResetStartButton() { Network::m_CurrentSong.reset(); }

void HeadlessHome::PlayVideo(const std::string& path) { engine::Log::Info("Video-only song: " + path); }

// Looks up with find because operator[] would add an empty list and can't be used in a const
// method. The first shown match is returned.
std::shared_ptr<IItemView> HeadlessHome::FindItem(HomePanelType panel, const std::string& curFolder) const {
    const auto items = m_Items.find(panel);
    if (items == m_Items.end()) return nullptr;
    for (const auto& item : items->second) {
        if (item->IsShown() && item->Entry() && item->Entry()->curFolder == curFolder) return item;
    }
    return nullptr;
}

}  // namespace program
