// The library state, its paths, the object its tasks run on, and the one background job.
#include "library/Home.h"

#include <algorithm>
#include <utility>

#include "core/AppConst.h"
#include "core/Language.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/PathResolver.h"
#include "engine/text/TextUtil.h"
#include "library/LibraryServices.h"

namespace {

// Host() finds its object again by this name, so changing it in one place only would create a
// second object.
constexpr const char* kHostObject = "SongLibrary";
constexpr std::string_view kNetRootName = "NetDTXFiles";
constexpr std::string_view kLocalRootName = "DTXFiles";

// What follows `root` in `path`, component by component; none when path is not under root.
std::optional<std::string> RestUnder(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    // A plain text prefix is not enough: under the root /a/DTXFiles, the path /a/DTXFiles2/x
    // leaves "2/x", which the slash test below refuses.
    if (root.empty() || path.substr(0, root.size()) != root) return std::nullopt;
    std::string_view rest = path.substr(root.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // The root itself gives an empty string, which callers must tell apart from no value.
    return std::string(rest);
}

struct Root {
    std::string_view name;
    std::string path;
};

// The two roots, the package root first: its name holds the local root's.
std::vector<Root> Roots() {
    // Without a runtime there are no configured roots: GetRelativePath then goes by the root names
    // alone, and GetAbsolutePath returns its input.
    if (!engine::Runtime::TryCurrent()) return {};
    return {{kNetRootName, AppConst::NetDtxFilePath()}, {kLocalRootName, AppConst::DtxFilePath()}};
}

}  // namespace

float Home::m_ScanFolderPercent() { return m_ThreadScanFolder ? m_ThreadScanFolder->Percent() : 0.0f; }

// Having no job counts as done, so a caller waiting on this does not hang after StopScanFolder.
bool Home::isDone() { return !m_ThreadScanFolder || m_ThreadScanFolder->IsDone(); }

std::string Home::GetRelativePath(const std::string& path) {
    const std::string normal = AppConst::ReplaceSeparatorChar(path);
    // A path under a configured root keeps its meaning whatever the root's own parents are named.
    for (const Root& root : Roots()) {
        if (auto rest = RestUnder(normal, root.path)) {
            return rest->empty() ? std::string(root.name) : std::string(root.name) + "/" + *rest;
        }
    }
    // The order matters: searching NetDTXFiles/pkg for DTXFiles first would match at offset 3 and
    // turn a package path into a local one. This fallback cuts the caller's own text, so its
    // separators stay as given.
    for (const std::string_view name : {kNetRootName, kLocalRootName}) {
        const size_t at = path.find(name);
        if (at != std::string::npos) return path.substr(at);
    }
    return path;
}

std::string Home::GetAbsolutePath(const std::string& path) {
    const std::string normal = AppConst::ReplaceSeparatorChar(path);
    const auto roots = Roots();
    for (const Root& root : roots) {
        // A path already under a root comes back with its separators made uniform, before the name
        // search could mistake a folder further up for the root.
        if (RestUnder(normal, root.path)) return normal;
    }
    for (const Root& root : roots) {
        const size_t at = normal.find(root.name);
        if (at == std::string::npos) continue;
        // For NetDTXFiles/pkg/song the name is found at 0 and the slash at 11, so the rest is
        // pkg/song. With no slash, or nothing after it, the path means the root itself.
        const size_t slash = normal.find('/', at + root.name.size());
        const std::string rest = slash == std::string::npos ? std::string() : normal.substr(slash + 1);
        if (rest.empty()) return root.path;
        // The rest comes from a favourites file or a peer: it stays under the root.
        if (!engine::IsSafeRelativePath(rest)) return {};
        const auto resolved = engine::ResolveUnder(root.path, rest);
        return resolved ? resolved->string() : std::string();
    }
    return path;
}

std::string Home::FullPath(const std::string& rootFolder, const std::string& curFolder) {
    const std::string root = AppConst::ReplaceSeparatorChar(rootFolder);
    // Joining an empty path would append a trailing separator, and the result would no longer
    // match the same folder's key in cacheList.
    if (curFolder.empty()) return root;
    return (std::filesystem::path(root) / AppConst::ReplaceSeparatorChar(curFolder)).string();
}

bool Home::IsPackageRoot(const std::string& rootFolder) {
    return AppConst::ReplaceSeparatorChar(rootFolder) ==
           AppConst::ReplaceSeparatorChar(AppConst::NetDtxFilePath());
}

Home::FolderPtr Home::MakeBackItem(const std::string& rootFolder, const std::string& curFolder) {
    auto back = std::make_shared<Folder>(FolderType::Folder);
    back->title = Language::Get("ButtonReturnToParent");
    back->rootFolder = rootFolder;
    back->curFolder = curFolder;
    // The clicked view arrives as an argument, so the entry captures nothing and keeps no view
    // alive.
    back->onClick = [](const ItemPtr& item) { OnSelectItem(item); };
    return back;
}

// Either separator counts: pkg/song gives pkg, and a bare song gives an empty string.
std::string Home::ParentFolder(const std::string& folder) {
    const size_t slash = folder.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

int Home::CompareNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and sort before ASCII
        // without this cast.
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        // UTF-8 bytes in this order are code points in this order.
        if (x != y) return x < y ? -1 : 1;
    }
    // Reached when the shorter name is a prefix of the longer: Rock comes before rock2, while ABC
    // and abc compare equal.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

// Null without a runtime or during its shutdown, so callers must check before starting a task on
// it.
engine::Component* Home::Host() {
    engine::Runtime* rt = engine::Runtime::TryCurrent();
    if (!rt || rt->IsShuttingDown()) return nullptr;
    engine::GameObject* object = rt->Find(kHostObject);
    // An object already marked destroyed can still be found by name, and a task must not be hung
    // on it.
    if (!object || object->IsDestroyed()) {
        object = &rt->CreateObject(kHostObject);
        object->DontDestroyOnLoad();
        object->AddComponent<engine::Component>();
    }
    return object->GetComponent<engine::Component>();
}

double Home::Now() {
    const engine::Runtime* rt = engine::Runtime::TryCurrent();
    return rt ? rt->RealtimeSinceStartup() : 0.0;
}

LibraryJob& Home::StartJob(std::string name, LibraryJob::Work work) {
    if (m_ThreadScanFolder) {
        m_ThreadScanFolder->Stop();
        // Stop only asks; the thread may still be running. Its object moves to the stopped list so
        // that the new job can start at once, without the main thread waiting for the old one.
        s_StoppedJobs.push_back(std::move(m_ThreadScanFolder));
    }
    ReapStoppedJobs(false);
    m_ThreadScanFolder = std::make_unique<LibraryJob>(std::move(name), std::move(work));
    return *m_ThreadScanFolder;
}

void Home::ReapStoppedJobs(bool wait) {
    // Without wait, a job still running is kept for a later call, so Join meets only finished
    // ones. With wait, each job is joined however long it takes, so Stop must have been called on
    // it first. Joining comes before the erase that destroys the object.
    std::erase_if(s_StoppedJobs, [wait](const std::unique_ptr<LibraryJob>& job) {
        if (!wait && !job->IsDone()) return false;
        job->Join();
        return true;
    });
}

void Home::StopScanFolder() {
    if (m_ThreadScanFolder) {
        m_ThreadScanFolder->Stop();
        s_StoppedJobs.push_back(std::move(m_ThreadScanFolder));
    }
    // The id is cleared even when there is no runtime left to stop the task in, so a stale id is
    // not used later.
    if (m_ScanFolderCoroutine != 0) {
        if (engine::Runtime* rt = engine::Runtime::TryCurrent())
            rt->Loop().Tasks().Stop(m_ScanFolderCoroutine);
        m_ScanFolderCoroutine = 0;
    }
    LibraryServices::Screens().StopCreateItemList();
    ReapStoppedJobs(false);
}

void Home::Shutdown() {
    if (s_SweepJob) s_SweepJob->Stop();
    s_SweepJob.reset();
    // This moves the running job into the stopped list, so it must come before the waiting reap
    // below, which looks at that list alone.
    StopScanFolder();
    ReapStoppedJobs(true);
    // Waits at most five seconds for favourites still being written, and goes on whatever the
    // outcome.
    WaitForFavoritesSaves(5);
}

void Home::Reset() {
    // Jobs and the listing task end before the state they serve is cleared.
    Shutdown();
    // StopScanFolder ends only the listing task, so the random start is stopped here before its
    // list is emptied.
    if (m_RandomStartCoroutine != 0) {
        if (engine::Runtime* rt = engine::Runtime::TryCurrent())
            rt->Loop().Tasks().Stop(m_RandomStartCoroutine);
    }
    m_Favorites.clear();
    serverFolderInfo.reset();
    m_SongNameToID.clear();
    cacheList.clear();
    m_CurrentScrollView = ScrollViewType::NetLib;
    m_CurrentSelectGenre = kHomeGenre;
    m_ScanFolderCoroutine = 0;
    selectItemPath.clear();
    selectedItem.reset();
    EnterGameCount = 0;
    LastEnterGameTime = 0;
    curEnterFolder.clear();
    lastEnterFolder.clear();
    randomList.clear();
    m_RandomStartCoroutine = 0;
}
