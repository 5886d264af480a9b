// Deleting a downloaded package and downloading one (again): a package downloaded again keeps its
// old folder until the new one replaces it whole, and only folders inside the package root go.
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Language.h"
#include "engine/Log.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/PathResolver.h"
#include "library/DownloadTask.h"
#include "library/Home.h"
#include "library/IItemView.h"
#include "library/Leftovers.h"
#include "library/LibraryJob.h"
#include "library/LibraryServices.h"
#include "library/SongDownloadManager.h"

namespace fs = std::filesystem;

namespace {

// Both callbacks are null: closing the dialog triggers nothing further here, so callers do their
// own clean-up and return as usual.
void OneButton(const std::string& title, const std::string& text) {
    AppServices::Screens().MessageBoxShow(title, text, MessageBoxType::Done, nullptr, nullptr, 30);
}

// A file held open elsewhere keeps its folder from going.
bool IsSharingViolation(const std::error_code& ec) {
    return ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
}

}  // namespace

namespace {

// Compares the paths as text, so the folder need not exist. Under the root /d/NetDTXFiles,
// /d/NetDTXFiles/pkg gives pkg and passes; the root itself gives "." and is refused; /d/DTXFiles
// gives ../DTXFiles, which climbs and is refused too.
bool IsStrictlyInside(const std::string& folder, const std::string& root) {
    // An unset root contains nothing, so an empty setting cannot open the way to a deletion.
    if (root.empty()) return false;
    const fs::path relative =
        fs::path(AppConst::ReplaceSeparatorChar(folder))
            .lexically_normal()
            .lexically_relative(fs::path(AppConst::ReplaceSeparatorChar(root)).lexically_normal());
    const std::string rest = relative.generic_string();
    // An empty result means that the two paths have no relative form, for example one absolute and
    // one relative.
    return !rest.empty() && rest != "." && engine::IsSafeRelativePath(rest);
}

}  // namespace

bool Home::IsInsidePackageRoot(const std::string& folder) {
    return IsStrictlyInside(folder, AppConst::NetDtxFilePath());
}

bool Home::IsInsideSongRoot(const std::string& folder) {
    return IsInsidePackageRoot(folder) || IsStrictlyInside(folder, AppConst::DtxFilePath());
}

bool Home::DeleteEntryFolder(const Folder& entry, const std::string& folder,
                             bool (*inside)(const std::string&)) {
    // The test comes before anything is touched, because remove_all takes the whole tree with no
    // way back. The caller chooses which roots count by the function it passes.
    if (!inside(folder)) {
        engine::Log::Error("Refused to delete " + folder + ": not a folder inside a song root");
        OneButton("删除过程发生错误", "not a folder inside a song root: " + folder);
        return false;
    }
    std::error_code ec;
    // The error_code form reports a filesystem failure instead of throwing. A folder that is
    // already gone counts as success, and a failure part of the way through may leave the folder
    // partly emptied.
    fs::remove_all(folder, ec);
    if (!ec) return true;
    engine::Log::Error("Deleting " + folder + " failed: " + ec.message());
    if (IsSharingViolation(ec)) {
        OneButton("删除过程发生错误", "无法完成操作，文件夹被另一个程序占用！请重启电脑之后再试！\r\n【" +
                                          entry.curFolder + "】");
    } else {
        OneButton("删除过程发生错误", ec.message());
    }
    return false;
}

void Home::OnClickDelete(const ItemPtr& item) {
    if (!item || !item->Entry()) return;
    // The answer comes through a callback that may outlive the list row, so the dialog holds weak
    // references. If the entry is gone by then, yes deletes nothing.
    const std::weak_ptr<IItemView> weakItem = item;
    const std::weak_ptr<Folder> weakEntry = item->Entry();
    AppServices::Screens().MessageBoxShow(
        Language::Get("Tips"), Language::Get("DeleteSongPackage"), MessageBoxType::YesOrNo,
        [weakItem, weakEntry] {
            const FolderPtr entry = weakEntry.lock();
            if (!entry) return;
            const std::string folder = FullPath(*entry);
            std::error_code ec;
            // With no folder on storage the answer changes nothing, not even the entry's state.
            if (!fs::exists(folder, ec)) return;
            if (!DeleteEntryFolder(*entry, folder, &IsInsideSongRoot)) return;
            // Reached only after the whole folder went. The key is the same FullPath under which
            // the listing was stored, so entering the folder later cannot show the deleted songs
            // from the cache.
            cacheList.erase(folder);
            entry->state = DownloadState::NeedDownload;
            // Its picture went with its folder.
            entry->preImageSprite.reset();
            // The view is looked up separately: the entry may outlive it, and its new state is
            // then kept without a redraw.
            if (const auto view = weakItem.lock()) view->Refresh();
        },
        nullptr, 30);
}

void Home::StartDownload(const std::string& songPkgName, const ItemPtr& listener, bool retry) {
    const FolderPtr entry = GetFolderFromCache(songPkgName);
    if (!entry) {
        engine::Log::Warning("No package " + songPkgName + " in the package list to download");
        return;
    }
    // Tested first, so a second click during a download leads to the cancel question and not to
    // another task.
    if (entry->state == DownloadState::Downloading) {
        // The player may stop it here; the task goes on to its end as after a failure.
        const std::weak_ptr<DownloadTask> weakTask = entry->downloadTask;
        AppServices::Screens().MessageBoxShow(
            Language::Get("Tips"), Language::Get("CancelDownload"), MessageBoxType::YesOrNo,
            [weakTask] {
                // If the task is gone before the player answers, yes does nothing.
                if (const auto task = weakTask.lock()) task->Cancel();
            },
            nullptr, 30);
        return;
    }
    // Nothing is deleted for a download that cannot start.
    if (!entry->downloadTask) {
        engine::Log::Warning("The package " + songPkgName + " has no archive to download");
        return;
    }
    // Checked before the cached listing is dropped and the sounds change, so a full manager leaves
    // the entry as it was.
    if (SongDownloadManager::TaskNumber() >= SongDownloadManager::kMaxTasks) {
        SongDownloadManager::ShowWaitDownload();
        return;
    }
    // An old package folder stays until the new one is whole and takes its place; only what was
    // listed of it is forgotten.
    const std::string folder = FullPath(*entry);
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        cacheList.erase(folder);
        if (selectedItem) selectedItem->Refresh();
    }
    ILibraryOnline& online = LibraryServices::Online();
    online.StopPreviewSound();
    online.PlaySoundEffect("Change");
    // The state changes only once the manager took the task; otherwise the entry keeps its earlier
    // state and can be tried again.
    if (StartDownload(entry, listener, retry)) entry->state = DownloadState::Downloading;
}

// Does not set the entry's state or check its folder; the overload above does that around this
// call.
bool Home::StartDownload(const FolderPtr& folder, const ItemPtr& listener, bool retry) {
    if (!folder || !folder->downloadTask) return false;
    auto listeners = std::make_shared<ProgressListenerList>();
    listeners->push_back(folder->m_ItemUI);
    if (auto topNav = LibraryServices::Screens().TopNav()) listeners->push_back(topNav);
    if (listener) listeners->push_back(listener);
    // Room must be measured before adding. After a refusal by a full manager the task count is
    // still above zero, so the count alone would read as success.
    const bool hadRoom = SongDownloadManager::TaskNumber() < SongDownloadManager::kMaxTasks;
    SongDownloadManager::AddDownloadTask(folder->downloadTask, std::move(listeners), retry);
    return hadRoom && SongDownloadManager::TaskNumber() > 0;
}

void Home::SweepLeftovers() {
    // One sweep at a time: a call during a running sweep is ignored, while a finished job is
    // replaced by the new one.
    if (s_SweepJob && !s_SweepJob->IsDone()) return;
    const fs::path packages = AppConst::NetDtxFilePath();
    const fs::path data = AppConst::DataPath();
    // The number beside each folder is the depth handed to SweepAtomicLeftovers. The paths are
    // collected here and captured by value, so the worker does not ask AppConst for them.
    const std::vector<std::pair<fs::path, int>> written = {{data, 1},
                                                           {AppConst::CustomConfigPath(), 1},
                                                           {AppConst::defaultSoundPath(), 3},
                                                           {AppConst::DtxFilePath(), 4}};
    s_SweepJob = std::make_unique<LibraryJob>("LeftoverSweep", [packages, written](LibraryJob::Progress& p) {
        // Holds the job's progress by reference, which is sound because both sweeps use it only
        // within this job's work. It is how the Stop in Shutdown reaches them.
        const library::StopAsked stop = [&p] { return p.Stopped(); };
        library::SweepPackageLeftovers(packages, stop);
        int files = 0;
        for (const auto& [folder, depth] : written)
            files += engine::SweepAtomicLeftovers(folder, depth, stop);
        // Counts the leftovers of interrupted saves only; what the package sweep removed is not
        // included.
        if (files > 0) engine::Log::Info("Removed " + std::to_string(files) + " files of interrupted saves");
    });
}
