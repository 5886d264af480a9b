// Song search: server songs by title and, when asked, folders of the local root by name, on the
// library's one background thread; the hits become the song list.
#include <sys/stat.h>

#include <set>
#include <system_error>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Language.h"
#include "engine/text/TextFormat.h"
#include "engine/text/TextUtil.h"
#include "library/Home.h"
#include "library/LibraryPaths.h"
#include "library/LibraryServices.h"

namespace fs = std::filesystem;

namespace {

// The first word of the trimmed keyword.
std::string FirstWord(const std::string& keyword) {
    // Only a space ends the word: " night sky " gives "night". A blank keyword gives an empty
    // word, which is found in every text.
    const std::string_view trimmed = engine::TrimAscii(keyword);
    const size_t blank = trimmed.find(' ');
    return std::string(blank == std::string_view::npos ? trimmed : trimmed.substr(0, blank));
}

bool Holds(std::string_view text, std::string_view word) {
    return engine::FoldCase(text).find(word) != std::string::npos;
}

// What one search shares over all levels of WalkFolder. The root is kept twice: as given, for the
// entries, and resolved, for judging links.
struct Walk {
    std::string keyword;
    std::string rootPath;
    fs::path canonicalRoot;
    bool deepSearch = false;
    LibraryJob::Progress* progress = nullptr;
    // Both numbers are needed, as an inode number is unique only within its device.
    std::set<std::pair<dev_t, ino_t>> visited;
};

// Tests the folder itself before going into it, so a parent comes before its children in the list,
// and the starting folder can be a candidate as well.
void WalkFolder(Walk& walk, Home::FolderList& list, const fs::path& path, int deep) {
    if (walk.progress && walk.progress->Stopped()) return;
    // Every folder once, by its device and inode: a link back up ends there, and a folder reached
    // through a link as well is not found twice.
    struct stat info {};
    // stat follows links, so a link and its target give the same pair. A path that cannot be read
    // is skipped along with what lies below it.
    if (::stat(path.c_str(), &info) != 0 || !walk.visited.insert({info.st_dev, info.st_ino}).second) return;
    if (Holds(path.filename().string(), walk.keyword)) {
        auto candidate = std::make_shared<Folder>(FolderType::Song);
        candidate->rootFolder = walk.rootPath;
        // The full path, not one relative to the root; FindSongs hands it on unchanged.
        candidate->curFolder = path.string();
        list.push_back(std::move(candidate));
    }
    // The start is level 0. A plain search tests folders down to level 2 but does not open those,
    // so root/Box/Song is found while root/Box/Sub/Song needs the deep search.
    if (deep >= 2 && !walk.deepSearch) return;
    // The subfolders are collected first, so that they can be sorted and so that this folder is
    // closed before the recursion; open folders do not pile up with depth.
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (library::IsEnterableFolder(*it, walk.canonicalRoot)) folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end(), [](const fs::path& x, const fs::path& y) {
        return Home::CompareNames(x.filename().string(), y.filename().string()) < 0;
    });
    for (const fs::path& folder : folders) WalkFolder(walk, list, folder, deep + 1);
}

}  // namespace

// The current view is handed over before it is set to SubFolder, since the search uses it to
// choose where its back item leads.
void Home::OnSearch(const std::string& keyword, bool includeCustom, bool deepSearch) {
    SearchSong(m_CurrentScrollView, AppConst::NetDtxFilePath(), AppConst::DtxFilePath(), keyword,
               includeCustom, deepSearch);
    m_CurrentScrollView = ScrollViewType::SubFolder;
    selectedItem.reset();
    LibraryServices::Screens().HomeShow(HomePanelType::SubFolder);
}

void Home::SearchSong(ScrollViewType viewType, const std::string& netDtxRoot, const std::string& dtxRoot,
                      const std::string& keyword, bool includeCustom, bool deepSearch) {
    // A search and a listing share one coroutine handle, so starting either ends the one before it
    // and a late result cannot replace the newer list.
    StopScanFolder();
    if (engine::Component* host = Host()) {
        m_ScanFolderCoroutine = host->StartCoroutine(
            CoroutineSearchSong(viewType, netDtxRoot, dtxRoot, keyword, includeCustom, deepSearch));
    }
}

// Takes its strings by value, as it goes on after SearchSong has returned. The results are read
// only once WatchJob has seen the job finish.
engine::Task Home::CoroutineSearchSong(ScrollViewType viewType, std::string netDtxRoot, std::string dtxRoot,
                                       std::string keyword, bool includeLocal, bool deepSearch) {
    LibraryServices::Screens().DeactiveAllItem(HomePanelType::SubFolder);
    auto hits = std::make_shared<FolderList>();
    LibraryJob& job =
        StartJob("Search Song", [tree = serverFolderInfo, netDtxRoot, dtxRoot, keyword, includeLocal,
                                 deepSearch, hits](LibraryJob::Progress& progress) {
            *hits = FindSongs(tree, netDtxRoot, dtxRoot, keyword, includeLocal, deepSearch, progress);
        });
    co_await WatchJob(job.State(), kSearchPoll_s, "Searching");
    // The list is still created after the message, holding just the back item, so the player can
    // leave the empty result.
    if (hits->empty()) {
        const std::string text = engine::FormatText(Language::Get("NotFound"), keyword);
        AppServices::Screens().MessageBoxShow(text, text, MessageBoxType::Done, nullptr, nullptr, 30);
    }
    // A search started from any view other than the local one, including the subfolder view, leads
    // back to the package root.
    const auto back = MakeBackItem(viewType == ScrollViewType::LocalLib ? dtxRoot : netDtxRoot, "");
    m_ScanFolderCoroutine = 0;
    LibraryServices::Screens().CreateItemList(HomePanelType::SubFolder, *hits, back, "");
}

// Runs on the job's thread. Server songs come first in the order of the tree, then local folders
// in walk order. A stop returns the hits found so far.
Home::FolderList Home::FindSongs(const std::optional<FolderInfo>& tree, const std::string& netDtxRoot,
                                 const std::string& dtxRoot, const std::string& keyword, bool includeLocal,
                                 bool deepSearch, LibraryJob::Progress& progress) {
    const std::string word = FirstWord(keyword);
    const auto select = [](const ItemPtr& item) { OnSelectItem(item); };
    FolderList hits;
    if (tree) {
        const auto& packages = tree->folderList;
        for (size_t i = 0; i < packages.size(); ++i) {
            for (const SongInfo& info : packages[i].songList) {
                if (progress.Stopped()) return hits;
                // Tested before the entry is made and before the disk is asked, so titles that do
                // not match cost no file access.
                if (!Holds(info.title, word)) continue;
                auto song = std::make_shared<Folder>(FolderType::Song);
                std::error_code ec;
                song->state = fs::exists(FullPath(netDtxRoot, info.songPath), ec)
                                  ? DownloadState::Done
                                  : DownloadState::NeedDownload;
                song->song_id = info.song_id;
                song->title = info.title;
                song->curFolder = info.songPath;
                song->rootFolder = netDtxRoot;
                song->onClick = select;
                hits.push_back(std::move(song));
            }
            // Counted by package, so two of four give 0.5. The local part below starts its own
            // count, and the bar goes back when it begins.
            progress.SetPercent(static_cast<float>(i + 1) / static_cast<float>(packages.size()));
        }
    }
    if (!includeLocal) return hits;
    FolderList candidates;
    // The root is also the starting folder. The walk compares names with the whole keyword as
    // typed, while the check below uses its first word.
    ScanFolder(candidates, keyword, dtxRoot, dtxRoot, deepSearch, 0, &progress);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (progress.Stopped()) return hits;
        const FolderPtr& candidate = candidates[i];
        const fs::path folder(candidate->curFolder);
        // The walk goes by name alone, so boxes and other folders without song files are sorted
        // out here.
        if (IsSongFolder(folder) && Holds(folder.filename().string(), word)) {
            auto song = std::make_shared<Folder>(FolderType::Song);
            song->title = folder.filename().string();
            song->curFolder = candidate->curFolder;
            song->rootFolder = dtxRoot;
            song->onClick = select;
            hits.push_back(std::move(song));
        }
        progress.SetPercent(static_cast<float>(i + 1) / static_cast<float>(candidates.size()));
    }
    return hits;
}

// Resolves the root once for the whole walk; if that fails the list is left as it was. Each call
// starts with an empty set of visited folders, so earlier searches have no effect on this one.
void Home::ScanFolder(FolderList& list, const std::string& keyword, const std::string& rootPath,
                      const fs::path& path, bool deepSearch, int deep, LibraryJob::Progress* progress) {
    const auto canonicalRoot = library::Canonical(rootPath);
    if (!canonicalRoot) return;
    Walk walk{keyword, rootPath, *canonicalRoot, deepSearch, progress, {}};
    WalkFolder(walk, list, path, deep);
}
