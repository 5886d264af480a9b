// One entry of the song library (a package, a box, a song, or the back row of a song list), with
// the level and media fields that reading the song's folder fills in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DownloadTask;
class IItemView;
// A decoded preview picture; the screens define it.
struct PreviewPicture;

enum class FolderType : int {
    Folder = 0,  // a box (a local folder without a song) or a server song package
    Song = 1,
};

enum class DownloadState : int {
    Done = 0,          // on storage
    NeedDownload = 1,  // listed by the server, not on storage
    Downloading = 2,
    UnZip = 3,  // declared only: unpacking is reported by the download task
};

class Folder {
public:
    // What a click on an item (or on its delete button) does; given the item view clicked.
    using ItemAction = std::function<void(const std::shared_ptr<IItemView>&)>;

    // The upload time of a package the server gave none for.
    static constexpr std::chrono::sys_seconds MinUploadTime{
        std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};

    explicit Folder(FolderType type);

    FolderType folderType;
    std::weak_ptr<IItemView> m_ItemUI;  // the item view bound to the entry now, if any
    int32_t song_id = 0;                // the server's id of the song, 0 when unknown
    std::string title;
    std::string curFolder;   // below rootFolder; absolute for a song found by a local search
    std::string rootFolder;  // full path of the package root or the local root
    int32_t folderid = 0;    // the server's id of a package
    int32_t level = 1;       // stars of a box or a package
    int32_t order = 0;       // the server's list position; 0 or 1 pins the package
    int32_t size = 0;        // bytes of the package archive
    std::string genre;
    std::chrono::sys_seconds dtUploadTime = MinUploadTime;
    std::string preImage = "pre.jpg";  // file name inside the entry's folder
    std::vector<std::shared_ptr<Folder>> folderList;
    bool isNew = false;
    bool isPinned = false;
    std::shared_ptr<const PreviewPicture> preImageSprite;  // once the home screen has loaded it
    DownloadState state = DownloadState::Done;
    std::shared_ptr<DownloadTask> downloadTask;  // a package with an archive address
    ItemAction onClick;
    ItemAction onClickDelete;
    std::function<void()> onDownloadFinish;  // the package's download has ended
    std::string mpeg;                        // the song's video; with no chart, a video-only song
    std::string comboPath;
    std::string skin;
    std::string metro;
    std::string is3D;
    std::string dtxLabel;     // the chosen level
    std::string dtxFile;      // lower-cased
    std::string dtxFullPath;  // empty until the song's details are read
    std::string md5;
    std::string artist;
    std::string dlevel;
    std::string preSound;
    std::string bpm;
    std::string bgmFile;
    int32_t bgmOffset = 0;  // ms
    std::string bgImage;
    int32_t directoryTime = 0;           // seconds since 1970-01-01 UTC
    std::vector<std::string> dtxLabels;  // same length as dtxFiles, set.def order
    std::vector<std::string> dtxFiles;

    // rootFolder / curFolder / preImage with uniform separators, the picture name matched
    // case-blind on storage. Empty when preImage is absolute or climbs out of the folder.
    std::string PreviewImagePath() const;
};
