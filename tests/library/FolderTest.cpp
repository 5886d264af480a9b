// The library entry: what a new one holds, and where its preview picture is looked for.
#include <gtest/gtest.h>

#include <string>

#include "library/Folder.h"
#include "support/TestApp.h"

// Checks a Folder built from nothing but its type, then the path it works out for its preview
// picture. The path cases fill in rootFolder, curFolder and preImage by hand and compare the
// string that PreviewImagePath returns, which is empty for a refused picture. No files are written
// for that table, so the path is expected whether or not a picture is there. The last test does
// write one, since its subject is the spelling found on disk.
TEST(Folder, StartsWithTheLibraryDefaults) {
    const Folder f(FolderType::Song);
    EXPECT_EQ(f.folderType, FolderType::Song);
    EXPECT_EQ(Folder(FolderType::Folder).folderType, FolderType::Folder);
    EXPECT_EQ(f.level, 1);
    EXPECT_EQ(f.preImage, "pre.jpg");
    EXPECT_EQ(f.state, DownloadState::Done);
    EXPECT_EQ(f.dtUploadTime, Folder::MinUploadTime);
    // The count is in seconds: 719162 days lie between that day and 1970-01-01, and 719162 * 86400
    // = 62135596800. A clock type with another unit would fail here.
    EXPECT_EQ(f.dtUploadTime.time_since_epoch().count(), -62135596800LL) << "0001-01-01 00:00:00 UTC";
    EXPECT_TRUE(f.dtxLabels.empty());
    EXPECT_TRUE(f.dtxFiles.empty());
    EXPECT_TRUE(f.folderList.empty());
    // preImage is left out because it starts as pre.jpg, not empty.
    for (const std::string* text :
         {&f.title, &f.curFolder, &f.rootFolder, &f.genre, &f.mpeg, &f.comboPath, &f.skin, &f.metro, &f.is3D,
          &f.dtxLabel, &f.dtxFile, &f.dtxFullPath, &f.md5, &f.artist, &f.dlevel, &f.preSound, &f.bpm,
          &f.bgmFile, &f.bgImage}) {
        EXPECT_EQ(*text, "");
    }
    for (const int32_t number : {f.song_id, f.folderid, f.order, f.size, f.bgmOffset, f.directoryTime}) {
        EXPECT_EQ(number, 0);
    }
    EXPECT_FALSE(f.isNew);
    EXPECT_FALSE(f.isPinned);
}

TEST(Folder, JoinsThePreviewImagePath) {
    struct Case {
        const char* root;
        const char* cur;
        const char* pre;
        const char* path;
        const char* why;
    };
    const Case cases[] = {
        {"/s/NetDTXFiles", "pkg\\song", "pre.jpg", "/s/NetDTXFiles/pkg/song/pre.jpg",
         "backslashes become slashes"},
        {"/s/DTXFiles", "", "pre.jpg", "/s/DTXFiles/pre.jpg", "a root entry has no folder of its own"},
        {"/s/DTXFiles", "/found/song", "pre.jpg", "/found/song/pre.jpg",
         "an absolute folder replaces the root"},
        {"/s/DTXFiles", "box", "img\\cover.png", "/s/DTXFiles/box/img/cover.png",
         "a picture in a sub-folder"},
        {"/s/DTXFiles", "box", "..\\..\\secret.png", "", "a picture outside the folder is refused"},
        {"/s/DTXFiles", "box", "/etc/passwd", "", "an absolute picture is refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Folder f(FolderType::Folder);
        f.rootFolder = c.root;
        f.curFolder = c.cur;
        f.preImage = c.pre;
        EXPECT_EQ(f.PreviewImagePath(), c.path);
    }
}

TEST(Folder, FindsThePreviewImageWrittenInOtherCase) {
    testsupport::TempDir dir;
    // The entry asks for its default pre.jpg while the disk holds PRE.JPG. The result must carry
    // the spelling on disk, as the asked name would not open on a case-sensitive file system.
    testsupport::WriteFile(dir / "songs/a/PRE.JPG", "x");
    Folder f(FolderType::Song);
    f.rootFolder = dir.Path().string();
    f.curFolder = "songs/a";
    EXPECT_EQ(f.PreviewImagePath(), (dir / "songs/a/PRE.JPG").string());
}
