// The server's package tree merged into the package grid: one entry per package, reused across
// merges so that its download state and picture survive, its download record and finish action, the
// new and pinned marks, and the song-story test.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/AppConst.h"
#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "library/DateText.h"
#include "library/DownloadTask.h"
#include "library/Home.h"
#include "library/IItemView.h"
#include "library/LibraryServices.h"

namespace {

constexpr size_t kNewPackages = 4;

}  // namespace

void Home::CoroutineReflashNetDtxFiles(const FolderInfo& serverInfo) { CombineServerFolderInfo(serverInfo); }

void Home::CombineServerFolderInfo(const FolderInfo& serverInfo) {
    const std::string root = AppConst::NetDtxFilePath();
    const std::string key = FullPath(root, "");
    const FolderList old = cacheList.count(key) ? cacheList[key] : FolderList{};
    const bool review = LibraryServices::Online().VersionToReview();

    FolderList list;
    for (const FolderInfo& p : serverInfo.folderList) {
        if (review && p.isAppleAudit != 1) continue;
        const auto reused = std::find_if(
            old.begin(), old.end(), [&](const FolderPtr& entry) { return entry->curFolder == p.folderPath; });
        FolderPtr entry;
        if (reused != old.end()) {
            entry = *reused;
        } else {
            entry = std::make_shared<Folder>(FolderType::Folder);
            entry->curFolder = p.folderPath;
            entry->rootFolder = root;
            // A download of an earlier run is on storage: the package folder appears only once
            // complete, so it tells, also for a package without a picture to load.
            std::error_code ec;
            entry->state = std::filesystem::is_directory(FullPath(*entry), ec) ? DownloadState::Done
                                                                               : DownloadState::NeedDownload;
        }
        entry->title = p.folderName;
        entry->folderid = p.folderid;
        entry->genre = p.genre;
        entry->level = p.level;
        entry->order = p.order;
        entry->size = p.size;
        entry->onClick = [](const ItemPtr& item) { OnSelectItem(item); };
        entry->onClickDelete = [](const ItemPtr& item) { OnClickDelete(item); };
        list.push_back(entry);
        if (!p.uploadTime.empty()) {
            // An unreadable time keeps the one the entry had.
            if (const auto time = library::ParseDateTime(p.uploadTime)) {
                entry->dtUploadTime = *time;
            } else {
                engine::Log::Warning("Package " + p.folderPath +
                                     ": upload time not understood: " + p.uploadTime);
            }
        }
        if (p.order <= 1) entry->isPinned = true;
        if (!p.folderZipPath.empty()) {
            entry->downloadTask = std::make_shared<DownloadTask>(
                entry, root, FullPath(root, p.folderPath) + ".zip", p.folderZipPath, p.size);
            entry->onDownloadFinish = [weak = std::weak_ptr<Folder>(entry)] {
                OnPackageDownloadFinish(weak);
            };
        }
    }

    // The newest home-page packages are new; marks are set here and never cleared.
    FolderList byNews = list;
    std::stable_sort(byNews.begin(), byNews.end(), [](const FolderPtr& a, const FolderPtr& b) {
        const bool aHome = a->genre == kHomeGenre;
        const bool bHome = b->genre == kHomeGenre;
        if (aHome != bHome) return aHome;
        return a->dtUploadTime > b->dtUploadTime;
    });
    for (size_t i = 0; i < byNews.size() && i < kNewPackages; ++i) byNews[i]->isNew = true;

    SortList(list);
    cacheList[key] = list;
    if (m_CurrentScrollView == ScrollViewType::NetLib) {
        LibraryServices::Screens().CreateItemList(HomePanelType::RootFolder, list, nullptr, "");
    }
}

void Home::OnPackageDownloadFinish(const std::weak_ptr<Folder>& package) {
    const FolderPtr entry = package.lock();
    if (!entry) return;
    // A download that did not leave the whole package on storage leaves it to be downloaded again.
    // The package folder appears only once complete, so it tells (also when a later merge has
    // replaced the entry's job while this one ran).
    std::error_code ec;
    const bool complete = std::filesystem::is_directory(FullPath(*entry), ec);
    const DownloadState state = complete ? DownloadState::Done : DownloadState::NeedDownload;
    entry->state = state;
    if (const auto songs = cacheList.find(FullPath(*entry)); songs != cacheList.end()) {
        for (const FolderPtr& song : songs->second) song->state = state;
    }
    ILibraryScreens& screens = LibraryServices::Screens();
    if (screens.PanelType() != HomePanelType::SubFolder || !selectedItem) return;
    const FolderPtr selected = selectedItem->Entry();
    if (!selected) return;
    if (selected->dtxFullPath.empty()) LoadSongInfo(FullPath(*selected), selected);
    if (const auto preview = engine::ResolveUnder(FullPath(*selected), selected->preSound);
        preview && !selected->preSound.empty()) {
        LibraryServices::Online().PlayPreviewSound(preview->string());
    }
    if (const auto view = selected->m_ItemUI.lock()) view->LoadPreviewImage(false);
    screens.RefreshRightPanel(selected);
}

bool Home::HasIntro(int song_id) {
    if (!serverFolderInfo) return true;
    for (const FolderInfo& package : serverFolderInfo->folderList) {
        for (const SongInfo& song : package.songList) {
            if (song.song_id == song_id) return package.no_intro == 0;
        }
    }
    return true;
}

Home::FolderPtr Home::GetFolderFromCache(const std::string& songPkgName) {
    const auto list = cacheList.find(FullPath(AppConst::NetDtxFilePath(), ""));
    if (list == cacheList.end()) return nullptr;
    const auto it = std::find_if(list->second.begin(), list->second.end(),
                                 [&](const FolderPtr& entry) { return entry->curFolder == songPkgName; });
    return it == list->second.end() ? nullptr : *it;
}
