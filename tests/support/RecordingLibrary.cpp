// The library's recording fakes.
#include "support/RecordingLibrary.h"

#include <algorithm>

namespace testsupport {

// Plays the home screen, the sound front and the game-server client, noting what the library asks
// and keeping just enough state for it to carry on. Most calls go as text into one ordered list,
// while lists, starts and progress keep the full arguments. CreateItemList ties entries to pooled
// views, which Item and SongListItems later hand to the test. StartGame and ResetStartButton drive
// the pending flag that the library can query.
std::vector<std::string> RecordingLibrary::ListCall::Folders() const {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry->curFolder);
    return out;
}

std::vector<std::string> RecordingLibrary::ListCall::Titles() const {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry->title);
    return out;
}

RecordingLibrary::RecordingLibrary() {
    // The casts choose which interface is installed; a plain this converts to both.
    LibraryServices::Install(static_cast<ILibraryScreens*>(this));
    LibraryServices::Install(static_cast<ILibraryOnline*>(this));
}

RecordingLibrary::~RecordingLibrary() { LibraryServices::ResetAll(); }

void RecordingLibrary::CreateItemList(HomePanelType viewType,
                                      const std::vector<std::shared_ptr<Folder>>& dataList,
                                      const std::shared_ptr<Folder>& backItem,
                                      const std::string& songPkgName) {
    Add("CreateItemList");
    lists.push_back({viewType, dataList, backItem, songPkgName});
    auto& views = m_Items[viewType];
    // Views are pooled: the first ones are rebound, more are made when needed.
    for (size_t i = 0; i < dataList.size(); ++i) {
        // The pool grows by at most one view per pass, so i never gets past its size. With 3 views
        // and 5 entries, views 0 to 2 are rebound and 3 and 4 are made.
        if (i == views.size()) views.push_back(std::make_shared<FakeItemView>(nullptr));
        views[i]->Bind(dataList[i]);
        views[i]->shown = true;
        // The entry's link is weak (Item has to lock it); the pool in m_Items is what keeps the
        // view alive.
        dataList[i]->m_ItemUI = views[i];
    }
    // Spare views are hidden but keep their old entry: 2 entries on 5 views hide views 2, 3 and 4.
    for (size_t i = dataList.size(); i < views.size(); ++i) views[i]->shown = false;
    if (viewType == HomePanelType::SubFolder) {
        if (!m_Back) m_Back = std::make_shared<FakeItemView>(nullptr, true);
        // Bound even when backItem is null, so the row does not keep the back entry of an earlier
        // list.
        m_Back->Bind(backItem);
        if (backItem) backItem->m_ItemUI = m_Back;
    }
}

void RecordingLibrary::DeactiveAllItem(HomePanelType viewType) {
    Add(viewType == HomePanelType::SubFolder ? "DeactiveAllItem SubFolder" : "DeactiveAllItem RootFolder");
    for (auto& view : m_Items[viewType]) view->shown = false;
}

void RecordingLibrary::RemoveItem(HomePanelType, const std::shared_ptr<IItemView>& item) {
    Add("RemoveItem");
    // The view is only hidden and stays in the pool for the next CreateItemList. A null item
    // passes through, as the cast then yields null.
    if (auto* view = dynamic_cast<FakeItemView*>(item.get())) view->shown = false;
}

void RecordingLibrary::HomeShow(HomePanelType type) {
    Add(type == HomePanelType::SubFolder ? "HomeShow SubFolder" : "HomeShow RootFolder");
    panelType = type;
}

std::vector<std::shared_ptr<IItemView>> RecordingLibrary::SongListItems() {
    std::vector<std::shared_ptr<IItemView>> out;
    // View i was bound to entry i, so pool order is list order. Before the first list the lookup
    // makes an empty pool and the result is empty.
    for (const auto& view : m_Items[HomePanelType::SubFolder]) {
        if (view->shown) out.push_back(view);
    }
    return out;
}

void RecordingLibrary::RefreshRightPanel(const std::shared_ptr<Folder>& itemData) {
    // With no entry the text still ends in the space after the name, which Has and Count need to
    // match.
    Add("RefreshRightPanel " + (itemData ? itemData->title : std::string()));
}

void RecordingLibrary::ResetStartButton() {
    Add("ResetStartButton");
    pending = false;
}

void RecordingLibrary::RefreshDownloadProgress(bool active, float value, const std::string& text) {
    // Kept apart from calls, so progress updates are not seen by Has or Count.
    progress.push_back({active, value, text});
}

void RecordingLibrary::StartGame(const SongStart& start) {
    Add("StartGame " + (start.song ? start.song->title : std::string()));
    starts.push_back(start);
    if (pendOnStart) pending = true;
}

void RecordingLibrary::GetSongStory(int songId, const std::string& title) {
    Add("GetSongStory " + std::to_string(songId) + " " + title);
}

// Looks the folder up in the panel's newest list and follows the entry's link to its view. The
// first match wins if a folder occurs twice. An entry since listed on another panel gives that
// panel's view, because CreateItemList overwrites the link.
std::shared_ptr<FakeItemView> RecordingLibrary::Item(const std::string& curFolder,
                                                     HomePanelType panel) const {
    const ListCall* last = LastList(panel);
    if (!last) return nullptr;
    for (const auto& entry : last->list) {
        if (entry->curFolder == curFolder) {
            return std::dynamic_pointer_cast<FakeItemView>(entry->m_ItemUI.lock());
        }
    }
    return nullptr;
}

// Searches from the newest list back. The pointer leads into lists, so a later CreateItemList may
// leave it dangling.
const RecordingLibrary::ListCall* RecordingLibrary::LastList(HomePanelType panel) const {
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
        if (it->panel == panel) return &*it;
    }
    return nullptr;
}

// Compares the whole text, arguments included: "HomeShow" does not match "HomeShow SubFolder".
bool RecordingLibrary::Has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

int RecordingLibrary::Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

}  // namespace testsupport
