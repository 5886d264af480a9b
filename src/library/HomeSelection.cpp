// Clicks on library items: the first selects (a song reads its details and plays its preview), the
// second enters a box or package, goes back, or starts the song. Also the level choice, the start
// with its refusals, and random start.
#include <algorithm>
#include <random>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/SongConfig.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/PathResolver.h"
#include "engine/text/SafeText.h"
#include "engine/text/TextFormat.h"
#include "engine/text/TextUtil.h"
#include "library/Home.h"
#include "library/IItemView.h"
#include "library/LibraryPaths.h"
#include "library/LibraryServices.h"
#include "library/SongDownloadManager.h"

namespace fs = std::filesystem;

namespace {

// Seconds between a solo start and the moment StartGame has the start button reset.
constexpr double kResetStartButton_s = 2.0;
// Used twice by random start: as the least gap after the last start, and as the time a drawn song
// stays selected before it begins.
constexpr double kRandomStartGap_s = 3.0;

void ShowTips(const std::string& text) {
    AppServices::Screens().MessageBoxShow(Language::Get("Tips"), text, MessageBoxType::Done, nullptr, nullptr,
                                          30);
}

// The entry's preview sound plays; an entry without one stops the one playing.
void PlayPreview(const Folder& entry) {
    ILibraryOnline& online = LibraryServices::Online();
    // A sound name that does not resolve under the entry's folder is treated like an empty one, so
    // the preview of the entry chosen before never plays on.
    const auto path =
        entry.preSound.empty() ? std::nullopt : engine::ResolveUnder(Home::FullPath(entry), entry.preSound);
    if (path) {
        online.PlayPreviewSound(path->string());
    } else {
        online.StopPreviewSound();
    }
}

// Stores 1 under the key as a "has happened" mark; without a running engine it does nothing.
void SetPreference(const char* key) {
    if (engine::Runtime* rt = engine::Runtime::TryCurrent()) rt->Prefs().SetInt(key, 1);
}

}  // namespace

// ChooseSongLevel works on selectedItem, not on an argument, so the entry must already be the
// selected one when this is called.
void Home::ChooseStoredLevel(const Folder& entry) {
    ChooseSongLevel(Common::LoadSongJson(entry.dtxFullPath).selectedLevel);
}

// The same handler serves both clicks: an item that is not selectedItem is only selected, and the
// item that already is gets opened or started. Clicks are ignored while a start request waits for
// its reply.
void Home::OnSelectItem(const ItemPtr& item) {
    if (!item) return;
    const FolderPtr entry = item->Entry();
    if (!entry) return;
    ILibraryOnline& online = LibraryServices::Online();
    ILibraryScreens& screens = LibraryServices::Screens();
    if (online.StartIsPending()) return;

    if (item != selectedItem) {
        const ItemPtr old = selectedItem;
        // Set before the details are read, because ChooseStoredLevel further down changes the
        // entry of selectedItem. The former item is kept in a local so that it can still be
        // unmarked.
        selectedItem = item;
        if (entry->folderType == FolderType::Song) {
            // The entry is filled in place; the returned pointer only tells whether the folder
            // could be read. A package not yet on storage gives null here and the song still stays
            // selected.
            const FolderPtr read = LoadSongInfo(FullPath(*entry), entry);
            if (read && !entry->dtxFullPath.empty()) {
                ChooseStoredLevel(*entry);
                if (HasIntro(entry->song_id)) online.GetSongStory(entry->song_id, entry->title);
            }
            PlayPreview(*entry);
        } else {
            online.StopPreviewSound();
        }
        item->OnSelect(true);
        if (old) old->OnSelect(false);
        if (const auto view = entry->m_ItemUI.lock()) view->LoadPreviewImage(false);
        screens.RefreshRightPanel(entry);
        return;
    }

    if (entry->folderType == FolderType::Song) {
        // The key is missing until the first start from a click, so the start hint is hidden once
        // and the mark is kept in the preferences.
        if (engine::Runtime* rt = engine::Runtime::TryCurrent(); rt && !rt->Prefs().HasKey("FirstPlay")) {
            rt->Prefs().SetInt("FirstPlay", 1);
            screens.HideStartHint();
        }
        // The result is not needed: StartGame looks at the entry itself and refuses a song that
        // has no chart or video.
        LoadSongInfo(FullPath(*entry), entry);
        StartGame(false);
        return;
    }

    // Entering a box or a package, or going back.
    online.StopPreviewSound();
    online.PlaySoundEffect("Change");
    StopScanFolder();
    ScrollViewType view = ScrollViewType::SubFolder;
    // An empty curFolder means the target is a root list, and the root folder decides whether that
    // is the package grid or the local library.
    if (entry->curFolder.empty())
        view = Home::IsPackageRoot(entry->rootFolder) ? ScrollViewType::NetLib : ScrollViewType::LocalLib;
    screens.RefreshRightAlbumImg(entry);
    item->OnSelect(false);
    // selectItemPath is a stack with the innermost item in front. Entering A and then B gives [B,
    // A]; going back takes B off, selects it again and leaves [A]. After entering, nothing is
    // selected, so the first click in the new list selects.
    if (!item->IsBackRow()) {
        selectItemPath.insert(selectItemPath.begin(), item);
        selectedItem.reset();
    } else if (!selectItemPath.empty()) {
        selectedItem = selectItemPath.front();
        selectItemPath.erase(selectItemPath.begin());
        selectedItem->OnSelect(true);
    }
    OnChangeView(view, m_CurrentSelectGenre);
    // Back at a root list there is no folder to enter, so curEnterFolder keeps its value and only
    // the preview picture is cleared.
    if (entry->curFolder.empty()) {
        screens.ClearPreviewSprite();
        return;
    }
    // RandomStart compares this with the folder of its last draw to know when its list is out of
    // date.
    curEnterFolder = entry->curFolder;
    SetPreference("FirstTipsDownload");
    screens.HideDownloadHint();
    EnterSubFolder(entry->rootFolder, entry->curFolder, view);
}

// Returns true only if the level really changed. Without a selection, with an index outside either
// list, or for the label already in use, it changes nothing and does not redraw the level list.
bool Home::ChooseSongLevel(int idx) {
    if (!selectedItem) return false;
    const FolderPtr entry = selectedItem->Entry();
    if (!entry || idx < 0 || static_cast<size_t>(idx) >= entry->dtxLabels.size() ||
        static_cast<size_t>(idx) >= entry->dtxFiles.size() ||
        entry->dtxLabels[static_cast<size_t>(idx)] == entry->dtxLabel) {
        return false;
    }
    const auto i = static_cast<size_t>(idx);
    entry->dtxLabel = entry->dtxLabels[i];
    entry->dtxFile = entry->dtxFiles[i];
    const auto chart = library::ResolveInFolder(FullPath(*entry), entry->dtxFile);
    // If the chart is not found, the plain joined path is stored, so dtxFullPath is never left
    // pointing at the previous level; StartGame then stops at its file check.
    entry->dtxFullPath = chart ? chart->string() : (fs::path(FullPath(*entry)) / entry->dtxFile).string();
    LibraryServices::Screens().RefreshSongLevelList(idx);
    return true;
}

// The refusals run from cheap to costly: download state, readable folder, running downloads, start
// rate, chart file. Only a song that passes them all reaches the server request.
void Home::StartGame(bool isCreateRoom) {
    if (!selectedItem) return;
    const FolderPtr entry = selectedItem->Entry();
    if (!entry) return;
    const std::string package = ParentFolder(entry->curFolder);
    if (entry->state == DownloadState::Downloading) {
        ShowTips(Language::Get("WaitDownloadToStart"));
        return;
    }
    if (entry->state == DownloadState::NeedDownload) {
        ReDownloadCurrentSongPkg(engine::FormatText(Language::Get("PKTips1"), package), package, false);
        return;
    }
    StopScanFolder();
    // The folder is read only if no chart is known yet. A failed read offers a new download for a
    // package song, but only a message for a local one.
    if (entry->dtxFullPath.empty() && !LoadSongInfo(FullPath(*entry), entry)) {
        if (IsPackageRoot(entry->rootFolder)) {
            ReDownloadCurrentSongPkg(Language::Get("SongHasExpired"), package, false);
        } else {
            ShowLocalSongRefusal(*entry, "LocalSongUnreadable");
        }
        return;
    }
    // A video-only song can load successfully with no chart path, and then has no level to choose.
    if (!entry->dtxFullPath.empty()) ChooseStoredLevel(*entry);
    ILibraryOnline& online = LibraryServices::Online();
    online.PlaySoundEffect("Change");
    online.StopPreviewSound();

    // A video-only song plays on the video screen: no download check, rate limit or server.
    const bool mp4 = engine::AsciiLower(fs::path(entry->dtxFullPath).extension().string()) == ".mp4";
    // Two cases count as video: a song with a video and no chart, and a song whose chosen chart
    // file is itself an .mp4.
    if ((!entry->mpeg.empty() && entry->dtxFile.empty()) || mp4) {
        std::optional<fs::path> video;
        if (mp4) {
            video = fs::path(entry->dtxFullPath);
        } else {
            video = library::ResolveInFolder(FullPath(*entry), entry->mpeg);
        }
        std::error_code ec;
        if (!video || !fs::is_regular_file(*video, ec)) return;
        LibraryServices::Screens().HomeHide();
        LibraryServices::Screens().PlayVideo(video->string());
        return;
    }

    // Any running download blocks the start, not just one for this song.
    if (SongDownloadManager::TaskNumber() >= 1) {
        ShowTips(Language::Get("WaitDownloadToStart"));
        return;
    }
    const double now = Now();
    // Counts starts that follow each other within kStartGap_s: the first gives 0, a quick second
    // 1, a quick third 2, and reaching kStartCount refuses. A pause of at least the gap returns it
    // to 0.
    EnterGameCount = now - LastEnterGameTime < kStartGap_s ? EnterGameCount + 1 : 0;
    if (EnterGameCount >= kStartCount) {
        ShowTips(Language::Get("OperationFrequent"));
        return;
    }
    // A refused start does not move this time, so the wait runs from the last one let through.
    // RealRandomStart spaces its starts by it too.
    LastEnterGameTime = now;
    std::error_code ec;
    if (!fs::is_regular_file(entry->dtxFullPath, ec)) return;

    if (!isCreateRoom) {
        if (engine::Component* host = Host()) {
            host->Invoke(kResetStartButton_s, [] { LibraryServices::Screens().ResetStartButton(); });
        }
    }
    SongStart start;
    start.song = entry;
    start.isPK = isCreateRoom;
    // The flag is the reverse of the setting: the speed is reset unless the host's speed is asked
    // for.
    start.resetSpeed = !LocalConfig::isUseHostSpeed;
    const size_t downloaded = entry->rootFolder.find("NetDTXFiles");
    // The folder name must occur after the first character of the root path; a match at position 0
    // does not count as downloaded.
    start.keepPhotobomb = !isCreateRoom && downloaded != std::string::npos && downloaded > 0;
    // This only sends the request; play begins with the server's positive reply.
    online.StartGame(start);
}

void Home::RandomStart() {
    // Songs are drawn from a shuffled list without putting them back, so none repeats until the
    // list is used up or another folder is entered.
    if (curEnterFolder != lastEnterFolder || randomList.empty()) {
        lastEnterFolder = curEnterFolder;
        randomList.clear();
        for (const ItemPtr& item : LibraryServices::Screens().SongListItems()) {
            const FolderPtr entry = item ? item->Entry() : nullptr;
            // Hidden views, the back row and boxes are left out, since only a visible song can be
            // drawn and scrolled to.
            if (entry && item->IsShown() && !item->IsBackRow() && entry->folderType == FolderType::Song) {
                randomList.push_back(item);
            }
        }
        static std::mt19937 random{std::random_device{}()};
        std::shuffle(randomList.begin(), randomList.end(), random);
    }
    engine::Component* host = Host();
    if (!host) return;
    // Pressing again replaces the random start still waiting, so two never run at once. A song it
    // had already drawn stays out of the list.
    if (m_RandomStartCoroutine != 0) host->StopCoroutine(m_RandomStartCoroutine);
    m_RandomStartCoroutine = host->StartCoroutine(RealRandomStart());
}

engine::Task Home::RealRandomStart() {
    // Waits out the rest of the gap: with the last start at 10.0 and now 11.2, that is 1.8
    // seconds. A gap already over gives 0 rather than a negative wait.
    co_await engine::WaitSeconds(std::max(LastEnterGameTime + kRandomStartGap_s - Now(), 0.0));
    if (randomList.empty()) {
        m_RandomStartCoroutine = 0;
        co_return;
    }
    const ItemPtr item = randomList.front();
    randomList.erase(randomList.begin());
    if (item != selectedItem) {
        const ItemPtr old = selectedItem;
        selectedItem = item;
        if (const FolderPtr entry = item->Entry()) {
            LoadSongInfo(FullPath(*entry), entry);
            if (!entry->dtxFullPath.empty()) ChooseStoredLevel(*entry);
            item->ScrollTo();
            item->OnSelect(true);
            if (old) old->OnSelect(false);
            if (const auto view = entry->m_ItemUI.lock()) view->LoadPreviewImage(false);
            LibraryServices::Screens().RefreshRightPanel(entry);
        }
    }
    co_await engine::WaitSeconds(kRandomStartGap_s);
    // Cleared before starting, so that a later RandomStart does not try to stop a coroutine that
    // is finishing. StartGame takes whatever is selected at this moment.
    m_RandomStartCoroutine = 0;
    StartGame(false);
}

// An item that is not the selected one leaves the panel's picture alone.
void Home::SetRightPreviewImage(const ItemPtr& item) {
    if (item && item == selectedItem) LibraryServices::Screens().RefreshRightAlbumImg(item->Entry());
}

// The key names a language text whose placeholder receives the folder.
void Home::ShowLocalSongRefusal(const Folder& entry, const char* key) {
    // The folder is outside text: written out safely and cut.
    const std::string folder = engine::SafeText(FullPath(entry), {.maxBytes = 512});
    AppServices::Screens().MessageBoxShow(Language::Get("Tips"),
                                          engine::FormatText(Language::Get(key), folder),
                                          MessageBoxType::Done, nullptr, nullptr, 30);
}

void Home::SongHasExpired(const std::string& msg, const std::string& songPkgName, bool retry) {
    // A song of the local root came from no package: there is nothing to download again.
    const FolderPtr entry = selectedItem ? selectedItem->Entry() : nullptr;
    if (entry && !IsPackageRoot(entry->rootFolder)) {
        ShowLocalSongRefusal(*entry, "LocalSongExpired");
        return;
    }
    ReDownloadCurrentSongPkg(msg, songPkgName, retry);
}

void Home::ReDownloadCurrentSongPkg(const std::string& msg, const std::string& songPkgName, bool retry) {
    // The answer comes later, when the selection may have changed, so the item is held by the
    // callback and the download belongs to the item asked about. Only a yes starts it.
    const ItemPtr remembered = selectedItem;
    AppServices::Screens().MessageBoxShow(
        Language::Get("Tips"), msg, MessageBoxType::YesOrNo,
        [songPkgName, remembered, retry] { StartDownload(songPkgName, remembered, retry); }, nullptr, 30);
}
