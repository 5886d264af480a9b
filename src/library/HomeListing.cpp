// The library views and the listing of a folder of either song root: songs and boxes of a local
// folder, the songs of a package from the server's tree, the one sort order and the list cache.
#include <algorithm>
#include <system_error>

#include "charts/CSetDef.h"
#include "core/AppConst.h"
#include "core/Language.h"
#include "core/PlatformInterface.h"
#include "engine/Log.h"
#include "engine/text/TextUtil.h"
#include "library/Home.h"
#include "library/LibraryPaths.h"
#include "library/LibraryServices.h"

namespace fs = std::filesystem;

namespace {

// Whatever is not the subfolder view is shown in the root panel.
HomePanelType PanelOf(ScrollViewType type) {
    return type == ScrollViewType::SubFolder ? HomePanelType::SubFolder : HomePanelType::RootFolder;
}

Folder::ItemAction SelectAction() {
    return [](const Home::ItemPtr& item) { Home::OnSelectItem(item); };
}

// The last part of a path, whichever separators it uses.
std::string LastSegment(const std::string& path) {
    std::string s = AppConst::ReplaceSeparatorChar(path);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    // Trailing slashes are gone by now, so "pkg/song/" gives "song". A lone "/" is kept by the
    // loop and gives an empty name.
    const size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

// Does nothing while the home screen is inactive, not even remembering the view. A root view is
// filled through EnterSubFolder with an empty folder and then shown; SubFolder only shows the
// panel, whose list others have built.
void Home::OnChangeView(ScrollViewType type, const std::string& genre) {
    ILibraryScreens& screens = LibraryServices::Screens();
    if (!screens.HomeIsActive()) return;
    // Comes before the check for an unchanged view, so choosing the subfolder view again still
    // scrolls its list to the top.
    if (type == ScrollViewType::SubFolder) screens.ScrollSongListToTop();
    if (type == m_CurrentScrollView && genre == m_CurrentSelectGenre) return;
    m_CurrentScrollView = type;
    m_CurrentSelectGenre = genre;
    switch (type) {
        case ScrollViewType::SubFolder:
            screens.HomeShow(HomePanelType::SubFolder);
            return;
        case ScrollViewType::LocalLib:
            // Asked for before the listing starts, as the scan reads the local song folder.
            PlatformInterface::tryGetStoragePermission();
            EnterSubFolder(AppConst::DtxFilePath(), "", ScrollViewType::LocalLib);
            break;
        case ScrollViewType::NetLib:
            EnterSubFolder(AppConst::NetDtxFilePath(), "", ScrollViewType::NetLib);
            break;
        default:
            return;
    }
    screens.HomeShow(HomePanelType::RootFolder);
}

// A folder listed before comes straight from the cache. Otherwise the running scan is stopped and
// a coroutine is started, which fills the cache under the same FullPath key; a key built
// differently would never be found here.
void Home::EnterSubFolder(const std::string& rootPath, const std::string& curFolder, ScrollViewType type) {
    const auto cached = cacheList.find(FullPath(rootPath, curFolder));
    if (cached != cacheList.end()) {
        const auto back = MakeBackItem(rootPath, curFolder.empty() ? std::string() : ParentFolder(curFolder));
        LibraryServices::Screens().CreateItemList(PanelOf(type), cached->second, back, curFolder);
        return;
    }
    StopScanFolder();
    engine::Component* host = Host();
    if (!host) return;
    if (Home::IsPackageRoot(rootPath)) {
        // A package's songs come from the server's tree, so without the tree there is nothing to
        // list and the panel stays as it is.
        if (!serverFolderInfo) return;
        m_ScanFolderCoroutine = host->StartCoroutine(ScanNetLibFolder(rootPath, curFolder, type));
    } else {
        m_ScanFolderCoroutine = host->StartCoroutine(ScanLocalFolder(rootPath, curFolder, type, true));
    }
}

// True if the folder directly holds a set.def, a .dtx or a .mid file; subfolders are not searched.
// A missing or unreadable folder gives false.
bool Home::IsSongFolder(const fs::path& folder) {
    std::error_code ec;
    // One lookup settles the usual spelling without reading the folder. The loop below is needed
    // for other cases such as "SET.DEF" on file systems that tell them apart.
    if (fs::is_regular_file(folder / "set.def", ec)) return true;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Has its own error code, so that one entry whose type cannot be read is skipped and does
        // not end the loop, which stops on ec.
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const fs::path& file = it->path();
        if (engine::AsciiLower(file.filename().string()) == "set.def" ||
            library::HasExtension(file, ".dtx") || library::HasExtension(file, ".mid")) {
            return true;
        }
    }
    return false;
}

// Reads no definition file: the title is the last part of the path. Root, folder and click action
// are left for the caller to set, and null means that no song folder is there.
Home::FolderPtr Home::LoadSetDefFast(const std::string& songPath) {
    const std::string absolute = GetAbsolutePath(songPath);
    if (absolute.empty() || !IsSongFolder(absolute)) return nullptr;
    auto song = std::make_shared<Folder>(FolderType::Song);
    song->title = LastSegment(songPath);
    return song;
}

void Home::LoadBoxDef(const fs::path& directory, Folder& entry) {
    if (const auto boxDef = library::ResolveInFolder(directory, "box.def")) {
        try {
            CSetDef def;
            def.Load(*boxDef);
            // Only the first block describes the box. Its fields are copied after Load has
            // succeeded, so a file that fails to load leaves the entry as it was.
            if (!def.blocks.empty()) {
                const CSetDef::CBlock& block = def.blocks.front();
                entry.title = block.title;
                entry.level = block.level;
                entry.preImage = block.preImage.empty() ? "pre.jpg" : engine::AsciiLower(block.preImage);
                entry.preSound = block.preSound;
            }
        } catch (const std::exception& e) {
            engine::Log::Warning("box.def of " + directory.string() + " cannot be read: " + e.what());
        }
    }
    // Also covers a box.def whose title is empty, so that a box is not shown without a name unless
    // its path has none.
    if (entry.title.empty()) entry.title = LastSegment(directory.string());
}

// Negative puts a before b. The first key that differs decides, and the later ones are not looked
// at: a pinned song still to be downloaded comes before an unpinned one that is done.
int Home::SongPkgCompare::Compare(const Folder& a, const Folder& b) {
    if (a.isPinned != b.isPinned) return a.isPinned ? -1 : 1;
    if (a.isNew != b.isNew) return a.isNew ? -1 : 1;
    const bool aDone = a.state == DownloadState::Done;
    const bool bDone = b.state == DownloadState::Done;
    if (aDone != bDone) return aDone ? -1 : 1;
    // Boxes come before songs, but only among entries equal in the keys above; a downloaded song
    // precedes a box whose state is not Done.
    if (a.folderType != b.folderType) return a.folderType == FolderType::Folder ? -1 : 1;
    if (a.order != b.order) return a.order < b.order ? -1 : 1;
    // The later upload comes first, the reverse of the order value above, where the smaller one
    // leads.
    if (a.dtUploadTime != b.dtUploadTime) return a.dtUploadTime > b.dtUploadTime ? -1 : 1;
    return CompareNames(a.curFolder, b.curFolder);
}

// Stable, so entries equal in every key keep the order in which the scan added them.
void Home::SortList(FolderList& list) { std::stable_sort(list.begin(), list.end(), SongPkgCompare()); }

// Runs on the job's thread and touches only the holder. It collects the folder names, sorts them,
// then makes a song or a box of each. If the folder is missing or the root cannot be resolved, the
// holder's list stays empty.
void Home::ListLocalFolder(const std::string& rootPath, const std::string& parentFolderPath, Folder& holder,
                           bool isLoadSetFile, LibraryJob::Progress& progress) {
    holder.rootFolder = rootPath;
    const fs::path folder = FullPath(rootPath, parentFolderPath);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    holder.curFolder = parentFolderPath;
    const auto canonicalRoot = library::Canonical(AppConst::ReplaceSeparatorChar(rootPath));
    if (!canonicalRoot) return;

    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (progress.Stopped()) return;
        if (library::IsEnterableFolder(*it, *canonicalRoot)) names.push_back(it->path().filename().string());
    }
    // An error ends the reading, not the listing: the names found so far are still shown.
    if (ec) engine::Log::Warning("Listing " + folder.string() + " stopped early: " + ec.message());
    // A directory gives its entries in no fixed order. Sorting by name first lets the stable sort
    // keep this order among equal entries.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });

    for (size_t i = 0; i < names.size(); ++i) {
        // A stop in this loop leaves the holder partly filled.
        if (progress.Stopped()) return;
        // Built with "/" and relative to the root: "A" at the top, "Box/A" inside Box. This is the
        // form that curFolder has when EnterSubFolder gets it back.
        const std::string relative = parentFolderPath.empty() ? names[i] : parentFolderPath + "/" + names[i];
        const std::string full = FullPath(rootPath, relative);
        // Must come before the directory test, since a song folder is a directory too and would
        // otherwise be listed as a box.
        if (IsSongFolder(full)) {
            auto song = std::make_shared<Folder>(FolderType::Song);
            song->title = names[i];
            song->curFolder = relative;
            song->rootFolder = rootPath;
            song->onClick = SelectAction();
            song->onClickDelete = [](const ItemPtr& item) { OnClickDelete(item); };
            holder.folderList.push_back(std::move(song));
        } else if (fs::is_directory(full, ec)) {
            auto box = std::make_shared<Folder>(FolderType::Folder);
            box->rootFolder = rootPath;
            // Without this the box has no title from here, as LoadBoxDef also supplies the folder
            // name as the fallback.
            if (isLoadSetFile) LoadBoxDef(full, *box);
            box->curFolder = relative;
            box->onClick = SelectAction();
            box->onClickDelete = [](const ItemPtr& item) { OnClickDelete(item); };
            holder.folderList.push_back(std::move(box));
        }
        // A fraction, not a number up to 100: the first of four names gives 0.25 and the last
        // gives 1.
        progress.SetPercent(static_cast<float>(i + 1) / static_cast<float>(names.size()));
    }
}

// The state is shared, so it remains valid while this coroutine waits, and the text is taken by
// value because the caller's temporary would not last. A job that is already done returns without
// waiting.
engine::Task Home::WatchJob(std::shared_ptr<const LibraryJob::Progress> job, double poll_s,
                            std::string text) {
    ILibraryScreens& screens = LibraryServices::Screens();
    // The acquire load keeps the caller's reads of the job's results from moving ahead of this
    // check. The percentage is only displayed, so a relaxed load is enough for it.
    while (!job->done.load(std::memory_order_acquire)) {
        co_await engine::WaitSeconds(poll_s);
        screens.RefreshDownloadProgress(true, job->percent.load(std::memory_order_relaxed), text);
    }
    screens.RefreshDownloadProgress(false, 0, "");
}

// The strings are taken by value because the coroutine goes on after EnterSubFolder and its
// arguments are gone.
engine::Task Home::ScanLocalFolder(std::string rootPath, std::string curFolder, ScrollViewType type,
                                   bool isLoadSetFile) {
    LibraryServices::Screens().DeactiveAllItem(HomePanelType::SubFolder);
    co_await engine::WaitSeconds(0.1);
    auto holder = std::make_shared<Folder>(FolderType::Folder);
    co_await ScanLocalFolderThread(rootPath, curFolder, holder, isLoadSetFile);
    SortList(holder->folderList);
    // The top of the root has no parent, so it gets no back item.
    const FolderPtr back = curFolder.empty() ? nullptr : MakeBackItem(rootPath, ParentFolder(curFolder));
    // Stored after sorting, so a cache hit needs no further work. The cache and the panel hold the
    // same entries, not copies of them.
    cacheList[FullPath(rootPath, curFolder)] = holder->folderList;
    m_ScanFolderCoroutine = 0;
    LibraryServices::Screens().CreateItemList(PanelOf(type), holder->folderList, back, "");
}

engine::Task Home::ScanLocalFolderThread(std::string rootPath, std::string parentFolderPath,
                                         FolderPtr localFolder, bool isLoadSetFile) {
    // The thread fills only its own holder; it is read here once the job is done.
    LibraryJob& job = StartJob(
        rootPath, [rootPath, parentFolderPath, localFolder, isLoadSetFile](LibraryJob::Progress& progress) {
            ListLocalFolder(rootPath, parentFolderPath, *localFolder, isLoadSetFile, progress);
        });
    co_await WatchJob(job.State(), kListingPoll_s, Language::Get("PreparingData"));
}

engine::Task Home::ScanNetLibFolder(std::string rootPath, std::string curFolder, ScrollViewType type) {
    LibraryServices::Screens().DeactiveAllItem(HomePanelType::SubFolder);
    co_await engine::WaitSeconds(0.1);
    // Checked again, because the tree may have been dropped during the wait above.
    if (!serverFolderInfo) co_return;
    const auto& packages = serverFolderInfo->folderList;
    const auto package = std::find_if(packages.begin(), packages.end(),
                                      [&](const FolderInfo& p) { return p.folderPath == curFolder; });
    if (package == packages.end()) co_return;

    auto list = std::make_shared<FolderList>();
    LibraryJob& job =
        StartJob("Scan Net Lib", [songs = package->songList, rootPath, list](LibraryJob::Progress& progress) {
            for (size_t k = 0; k < songs.size(); ++k) {
                if (progress.Stopped()) return;
                const SongInfo& info = songs[k];
                auto song = std::make_shared<Folder>(FolderType::Song);
                std::error_code ec;
                // One existence check per song, which is why this runs as a job. The state also
                // decides the order: SortList puts downloaded songs before those still to be
                // fetched.
                song->state = fs::exists(FullPath(rootPath, info.songPath), ec) ? DownloadState::Done
                                                                                : DownloadState::NeedDownload;
                song->song_id = info.song_id;
                song->title = info.title;
                song->curFolder = info.songPath;
                song->rootFolder = rootPath;
                song->onClick = SelectAction();
                list->push_back(std::move(song));
                progress.SetPercent(static_cast<float>(k + 1) / static_cast<float>(songs.size()));
            }
        });
    co_await WatchJob(job.State(), kListingPoll_s, Language::Get("PreparingData"));
    SortList(*list);
    const auto back = MakeBackItem(rootPath, curFolder.empty() ? std::string() : ParentFolder(curFolder));
    cacheList[FullPath(rootPath, curFolder)] = *list;
    m_ScanFolderCoroutine = 0;
    LibraryServices::Screens().CreateItemList(PanelOf(type), *list, back, curFolder);
}
