// The song library: the two song roots listed into boxes and songs, the server's packages merged in,
// favourites, search, the song details, and the selection that starts a song. One set of state for
// the whole application, on the main thread; the listing and the search run on one background
// thread at a time, watched by a task resumed each frame.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Task.h"
#include "library/Folder.h"
#include "library/FolderInfo.h"
#include "library/ILibraryScreens.h"
#include "library/LibraryJob.h"

class IItemView;

// The library view: the package grid, the local grid, or a song list (a package or box, the
// favourites, search results).
enum class ScrollViewType : int { NetLib = 0, LocalLib = 1, SubFolder = 2 };

class Home {
public:
    using FolderPtr = std::shared_ptr<Folder>;
    using FolderList = std::vector<FolderPtr>;
    using ItemPtr = std::shared_ptr<IItemView>;

    static constexpr const char* kHomeGenre = "首页";
    // Six starts in a row, each less than this after the one before, and the seventh is refused.
    static constexpr double kStartGap_s = 5.0;
    static constexpr int kStartCount = 6;
    static constexpr double kListingPoll_s = 0.3;
    static constexpr double kSearchPoll_s = 0.2;

    // --- Library state (main thread, apart from the job's own progress)

    static inline std::vector<std::string> m_Favorites;
    static inline std::optional<FolderInfo> serverFolderInfo;
    static inline std::map<std::string, int> m_SongNameToID;
    // The entries of every listed folder by its full path (root joined with folder).
    static inline std::map<std::string, FolderList> cacheList;
    static inline ScrollViewType m_CurrentScrollView = ScrollViewType::NetLib;
    static inline std::string m_CurrentSelectGenre = kHomeGenre;
    static inline engine::TaskId m_ScanFolderCoroutine = 0;
    // The boxes and packages entered, the most recent first.
    static inline std::vector<ItemPtr> selectItemPath;
    static inline ItemPtr selectedItem;
    static inline int EnterGameCount = 0;
    static inline double LastEnterGameTime = 0;  // real seconds since start-up
    static inline std::string curEnterFolder;
    static inline std::string lastEnterFolder;
    static inline std::vector<ItemPtr> randomList;
    static inline engine::TaskId m_RandomStartCoroutine = 0;
    // The running listing or search; its progress and done flag are its own.
    static inline std::unique_ptr<LibraryJob> m_ThreadScanFolder;
    static float m_ScanFolderPercent();
    static bool isDone();

    // --- Entries and paths

    // From "NetDTXFiles" (or else "DTXFiles") on: NetDTXFiles/pkg/song, DTXFiles/rock/a; a path
    // under neither root comes back unchanged.
    static std::string GetRelativePath(const std::string& path);
    // The inverse: the part after the root's name joined to that root. Empty when that part is not
    // a safe relative path; a path naming neither root comes back unchanged.
    static std::string GetAbsolutePath(const std::string& path);
    // rootFolder joined with curFolder (a rooted curFolder stays whole), separators made '/'.
    static std::string FullPath(const std::string& rootFolder, const std::string& curFolder);
    static std::string FullPath(const Folder& entry) { return FullPath(entry.rootFolder, entry.curFolder); }
    // The downloaded-package root, whichever separators the path uses.
    static bool IsPackageRoot(const std::string& rootFolder);
    // The back row of a song list: it leads to curFolder of rootFolder.
    static FolderPtr MakeBackItem(const std::string& rootFolder, const std::string& curFolder);
    // The folder above a song's folder (its package); empty when there is none.
    static std::string ParentFolder(const std::string& folder);

    // --- Listing of the two song roots

    static void OnChangeView(ScrollViewType type, const std::string& genre);
    static void EnterSubFolder(const std::string& rootPath, const std::string& curFolder,
                               ScrollViewType type);
    // Ends the running listing or search; it never shows or caches anything afterwards.
    static void StopScanFolder();
    // A new song entry when the folder holds "set.def", or else a ".dtx" or ".mid" file; else none.
    static FolderPtr LoadSetDefFast(const std::string& songPath);
    // The song test itself, for a folder's full path (safe on any thread).
    static bool IsSongFolder(const std::filesystem::path& folder);
    static void LoadBoxDef(const std::filesystem::path& directory, Folder& entry);

    // The one order of every list: pinned, new, downloaded, boxes before songs, server order, later
    // upload, then the folder name compared case-blind by code point.
    struct SongPkgCompare {
        static int Compare(const Folder& a, const Folder& b);
        bool operator()(const FolderPtr& a, const FolderPtr& b) const { return Compare(*a, *b) < 0; }
    };
    static void SortList(FolderList& list);
    // Case-blind (ASCII) comparison by code point: the order of names everywhere in the library.
    static int CompareNames(std::string_view a, std::string_view b);

    // The listing work of one local folder, on the calling thread: its sub-folders as songs and
    // boxes, in name order, into holder.folderList.
    static void ListLocalFolder(const std::string& rootPath, const std::string& parentFolderPath,
                                Folder& holder, bool isLoadSetFile, LibraryJob::Progress& progress);

    // --- Server packages

    static void CoroutineReflashNetDtxFiles(const FolderInfo& serverInfo);
    static void CombineServerFolderInfo(const FolderInfo& serverInfo);
    // False when the package holding the song says it has no stories; true otherwise.
    static bool HasIntro(int song_id);
    // A package entry of the package list by its folder; none without a list or such an entry.
    static FolderPtr GetFolderFromCache(const std::string& songPkgName);

    // --- Favourites

    static void LoadFavorites();
    // Writes "Fav.txt" on a worker; saves are written one after another, in request order.
    static void SaveFavorites();
    static void AddFavorites(const Folder& data);
    static bool IsFavorites(const Folder& data);
    static void OnFavorites();
    static void LoadFavoritesSong(const std::string& backFolder);
    static void OnClickDeleteFav(const ItemPtr& item);
    // The legacy favourites scramble over UTF-16 code units; its own inverse.
    static std::u16string Encryption(const std::u16string& str, std::string_view key);
    // Saves handed to the worker have been written (tests, quit).
    static bool WaitForFavoritesSaves(double timeoutSeconds);

    // --- Search

    static void OnSearch(const std::string& keyword, bool includeCustom, bool deepSearch);
    static void SearchSong(ScrollViewType viewType, const std::string& netDtxRoot, const std::string& dtxRoot,
                           const std::string& keyword, bool includeCustom, bool deepSearch);
    // The search work on the calling thread: server songs, then local songs.
    static FolderList FindSongs(const std::optional<FolderInfo>& tree, const std::string& netDtxRoot,
                                const std::string& dtxRoot, const std::string& keyword, bool includeLocal,
                                bool deepSearch, LibraryJob::Progress& progress);
    // Folders under path whose name holds keyword; two levels deep unless deepSearch.
    static void ScanFolder(FolderList& list, const std::string& keyword, const std::string& rootPath,
                           const std::filesystem::path& path, bool deepSearch, int deep,
                           LibraryJob::Progress* progress = nullptr);

    // --- Selection and start

    static void OnSelectItem(const ItemPtr& item);
    static bool ChooseSongLevel(int idx);
    static void StartGame(bool isCreateRoom);
    static void RandomStart();
    static void SetRightPreviewImage(const ItemPtr& item);
    // Asks whether to download the package again; yes starts its download.
    static void ReDownloadCurrentSongPkg(const std::string& msg, const std::string& songPkgName, bool retry);
    // The server refused the selected song as expired: the question above for a package song; for
    // a song of the local root, which no package holds, a notice.
    static void SongHasExpired(const std::string& msg, const std::string& songPkgName, bool retry);
    // The one-button dialog of that language key, naming the folder of a song of the local root.
    static void ShowLocalSongRefusal(const Folder& entry, const char* key);
    // --- Deletion and downloads of packages

    // The delete button of a package tile: asks, then deletes the package folder.
    static void OnClickDelete(const ItemPtr& item);
    // Downloads the package of that name again: its old folder goes first, once the download
    // manager has room and the package has an archive address. While it downloads, the player is
    // asked whether to cancel the download instead.
    static void StartDownload(const std::string& songPkgName, const ItemPtr& listener, bool retry);
    // Hands the entry's download to the manager, with the entry's view, the top bar and `listener`
    // as its listeners; true when the manager took it.
    static bool StartDownload(const FolderPtr& folder, const ItemPtr& listener, bool retry);
    // The folder lies strictly inside the package root (never the root itself): the only folders a
    // download deletes.
    static bool IsInsidePackageRoot(const std::string& folder);
    // The folder lies strictly inside one of the two song roots: the only folders the delete button
    // of a box, song or package removes.
    static bool IsInsideSongRoot(const std::string& folder);

    // --- Song details

    // Reads a song folder into song (or a new entry): levels, media, header. None when the folder
    // holds no chart and no video, or cannot be read.
    static FolderPtr LoadSongInfo(const std::string& absolutePath, FolderPtr song = nullptr);
    static bool LoadDefaultSongInfo(Folder& song, const std::filesystem::path& directory);

    // --- Life cycle

    // The object the library's tasks run on (made on first use, kept across scene loads).
    static engine::Component* Host();
    // Stops the job and waits for every stopped thread (quit).
    static void Shutdown();
    // Takes away, on a thread of its own, what interrupted downloads, unpacks and saves left in the
    // program's folders (start-up); a quit stops it at its next removal.
    static void SweepLeftovers();
    static bool SweepIsDone() { return !s_SweepJob || s_SweepJob->IsDone(); }
    // Back to a fresh application (tests).
    static void Reset();

private:
    static engine::Task ScanLocalFolder(std::string rootPath, std::string curFolder, ScrollViewType type,
                                        bool isLoadSetFile);
    static engine::Task ScanLocalFolderThread(std::string rootPath, std::string parentFolderPath,
                                              FolderPtr localFolder, bool isLoadSetFile);
    static engine::Task ScanNetLibFolder(std::string rootPath, std::string curFolder, ScrollViewType type);
    static engine::Task CoroutineSearchSong(ScrollViewType viewType, std::string netDtxRoot,
                                            std::string dtxRoot, std::string keyword, bool includeLocal,
                                            bool deepSearch);
    static engine::Task RealRandomStart();
    // Waits until the job is done, showing its progress in the top bar every poll_s.
    static engine::Task WatchJob(std::shared_ptr<const LibraryJob::Progress> job, double poll_s,
                                 std::string text);
    // Starts a job as the running one; a stopped one is kept until its thread has ended.
    static LibraryJob& StartJob(std::string name, LibraryJob::Work work);
    static void ReapStoppedJobs(bool wait);
    static void OnPackageDownloadFinish(const std::weak_ptr<Folder>& package);
    // Deletes a box, song or package folder with everything in it, when `inside` says it may;
    // false, after its dialog, when it cannot.
    static bool DeleteEntryFolder(const Folder& entry, const std::string& folder,
                                  bool (*inside)(const std::string&));
    static void ChooseStoredLevel(const Folder& entry);
    static double Now();

    static inline std::vector<std::unique_ptr<LibraryJob>> s_StoppedJobs;
    static inline std::unique_ptr<LibraryJob> s_SweepJob;
};
