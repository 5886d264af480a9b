// Song details read from a song folder: levels from set.def, the chart, the chart's header fields.
#include <gtest/gtest.h>

#include "library/LibraryWorld.h"

using librarytest::Chart;
using librarytest::LibraryWorld;
using testsupport::WriteFile;
namespace fs = std::filesystem;

TEST(HomeSongInfo, LevelsAreTheSetDefSlotsWhoseFileExists) {
    LibraryWorld w;
    const fs::path song = LibraryWorld::Local() / "song";
    // Of four slots two survive: slot 2 names a file that is not there, and slot 4 repeats the
    // label EASY, although its file exists.
    WriteFile(song / "set.def",
              "#TITLE Song\n#PREIMAGE Cover.JPG\n#PREVIEW Pre.OGG\n#BGM bgm.ogg\n#OFFSET 30\n"
              "#L1LABEL EASY\n#L1FILE Easy.DTX\n#L2LABEL NORMAL\n#L2FILE missing.dtx\n#L3LABEL HARD\n#L3FILE "
              "hard.dtx\n"
              "#L4LABEL EASY\n#L4FILE hard.dtx\n");
    WriteFile(song / "easy.dtx", Chart("E"));
    WriteFile(song / "HARD.dtx", Chart("H"));  // written in other capitals than set.def says
    auto entry = Home::LoadSongInfo(song.string());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->dtxLabels, (std::vector<std::string>{"EASY", "HARD"}))
        << "missing file and repeated label skipped";
    // The names are the lower-case form of what set.def says, not the spelling on storage: the
    // second file is stored as HARD.dtx and is still listed as hard.dtx.
    EXPECT_EQ(entry->dtxFiles, (std::vector<std::string>{"easy.dtx", "hard.dtx"}));
    EXPECT_EQ(entry->dtxLabel, "EASY");
    EXPECT_EQ(entry->dtxFullPath, (song / "easy.dtx").string());
    // No picture or sound was written to this folder, so these names are taken from set.def
    // without a check that the files exist.
    EXPECT_EQ(entry->preImage, "cover.jpg");
    EXPECT_EQ(entry->preSound, "pre.ogg");
    EXPECT_EQ(entry->bgmFile, "bgm.ogg");
    EXPECT_EQ(entry->bgmOffset, 30);
    EXPECT_NE(entry->directoryTime, 0);
    EXPECT_EQ(entry->artist, "") << "set.def gave a title and a picture: the header is not read";

    // Read again with another level chosen: nothing doubles and the choice stays.
    entry->dtxLabel = "HARD";
    // Label and file are changed as a pair, since together they describe the chosen level.
    entry->dtxFile = "hard.dtx";
    // Passing the entry refills it in place. The level lists must be rebuilt, because appending to
    // them would give four labels instead of two.
    Home::LoadSongInfo(song.string(), entry);
    EXPECT_EQ(entry->dtxLabels.size(), 2u);
    EXPECT_EQ(entry->dtxLabel, "HARD");
}

TEST(HomeSongInfo, TheChartHeaderFillsWhatSetDefLeavesOpen) {
    LibraryWorld w;
    const fs::path song = LibraryWorld::Local() / "song";
    // With no picture and no label in set.def, the chart header is still read, but it only fills
    // gaps: the title given here wins over the one in the header.
    WriteFile(song / "set.def", "#TITLE From SetDef\n#L1FILE a.dtx\n");
    // The header lines vary on purpose: a leading tab, a colon after the key, extra spaces. #BPM01
    // comes after #BPM, so a reader that matched only the start of the key would end with 200
    // instead of 142.
    WriteFile(song / "a.dtx",
              "\t#TITLE: Header Title\n#ARTIST:  Band\n#BPM 142.5\n#BPM01 200\n#DLEVEL 85\n#PREVIEW Pre.MP3\n"
              "#00111: 01\n");
    const auto entry = Home::LoadSongInfo(song.string());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->title, "From SetDef");
    EXPECT_EQ(entry->artist, "Band");
    EXPECT_EQ(entry->bpm, "142") << "cut at the point; the tempo table line does not count";
    // The level is stored in tenths: 85 becomes 8.5.
    EXPECT_EQ(entry->dlevel, "8.5");
    EXPECT_EQ(entry->preSound, "pre.mp3");
    // Neither set.def nor the header names a picture, so the default name remains.
    EXPECT_EQ(entry->preImage, "pre.jpg");
    EXPECT_EQ(entry->dtxLabel, "BASIC") << "the reader's default label";

    struct Case {
        const char* dlevel;
        const char* text;
    };
    // A whole result loses its decimal, so 50 gives 5 and not 5.0, and a value below ten keeps its
    // leading zero, so 7 gives 0.7. Text that is no number leaves the level empty.
    for (const Case c : {Case{"50", "5"}, Case{"33", "3.3"}, Case{"7", "0.7"}, Case{"x", ""}}) {
        SCOPED_TRACE(c.dlevel);
        WriteFile(song / "a.dtx", std::string("#ARTIST A\n#DLEVEL ") + c.dlevel + "\n#00111: 01\n");
        const auto again = Home::LoadSongInfo(song.string());
        ASSERT_NE(again, nullptr) << "a bad level ends the header, not the song";
        EXPECT_EQ(again->dlevel, c.text);
    }
}

TEST(HomeSongInfo, WithoutSetDefTheFirstChartIsTheSong) {
    LibraryWorld w;
    const fs::path song = LibraryWorld::Local() / "nodef";
    // The chart that sorts second is written first, so the result cannot come from the order of
    // writing. The other chart has its extension in capitals and must still be recognised.
    WriteFile(song / "b.dtx", Chart("Second"));
    WriteFile(song / "a.DTX", "#TITLE First\n#ARTIST Someone\n#00111: 01\n");
    WriteFile(song / "readme.txt", "x");
    // As a listing made it: a title and the default picture, so the header is not read.
    auto listed = std::make_shared<Folder>(FolderType::Song);
    listed->title = "nodef";
    ASSERT_NE(Home::LoadSongInfo(song.string(), listed), nullptr);
    // Without set.def the name comes from the folder itself and keeps its capitals, unlike the
    // names read from set.def, which are lowered.
    EXPECT_EQ(listed->dtxFile, "a.DTX") << "the name as it stands";
    EXPECT_TRUE(listed->dtxLabels.empty());
    EXPECT_EQ(listed->artist, "");
    // A new entry (the versus room list) reads the header.
    const auto fresh = Home::LoadSongInfo(song.string());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->title, "First");
    EXPECT_EQ(fresh->artist, "Someone");
}

TEST(HomeSongInfo, TheHeaderOfACutOffOrHugeChartIsRead) {
    // Each line is 393 bytes long, so the loop stops after 13341 lines, just above 5 MiB. The
    // header stands in front of all this and must be found whatever the chart's size.
    std::string chipLines;
    while (chipLines.size() < (size_t{5} << 20)) chipLines += "#00111: " + std::string(384, '1') + "\n";
    struct Case {
        const char* folder;
        std::string bytes;
        const char* title;
    };
    // The first case ends two bytes into a three-byte UTF-8 character, but after the chart lines,
    // so the title is unharmed. The second ends on the first byte of a two-byte character inside
    // the title, and that byte is replaced by U+FFFD, written as EF BF BD.
    const Case cases[] = {
        {"cut", "#TITLE Cut\n#ARTIST Band\n#00111: 01\n#COMMENT \xE6\x97", "Cut"},
        {"cut-title", "#ARTIST Band\n#TITLE Cut\xC3", "Cut\xEF\xBF\xBD"},
        {"huge", "#TITLE Huge\n#ARTIST Band\n" + chipLines, "Huge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // A new world for each case keeps one song folder from being seen by the next.
        LibraryWorld w;
        const fs::path song = LibraryWorld::Local() / c.folder;
        WriteFile(song / "a.dtx", c.bytes);
        const auto entry = Home::LoadSongInfo(song.string());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->title, c.title);
        EXPECT_EQ(entry->artist, "Band");
    }
}

TEST(HomeSongInfo, MidiFoldersVideoOnlySongsAndFoldersWithoutAChart) {
    LibraryWorld w;
    const fs::path midi = LibraryWorld::Local() / "midi";
    // The file holds only the four bytes that open a MIDI header, so the title can only come from
    // the file name without its extension. Picture and music are found by their names in the
    // folder, here with a .png picture instead of the default .jpg.
    WriteFile(midi / "Groove Song.mid", "MThd");
    WriteFile(midi / "pre.png", "png");
    WriteFile(midi / "bgm.ogg", "ogg");
    const auto m = Home::LoadSongInfo(midi.string());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->title, "Groove Song");
    EXPECT_EQ(m->preImage, "pre.png");
    EXPECT_EQ(m->bgmFile, "bgm.ogg");

    const fs::path video = LibraryWorld::Local() / "video";
    // A video alone is enough to make a song. With no title given, the video's file name serves,
    // this time with its extension, and the chart name stays empty.
    WriteFile(video / "set.def", "#MPEG clip.mp4\n");
    const auto v = Home::LoadSongInfo(video.string());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->title, "clip.mp4");
    EXPECT_EQ(v->mpeg, "clip.mp4");
    EXPECT_EQ(v->dtxFile, "");

    WriteFile(LibraryWorld::Local() / "empty/set.def", "; nothing\n");
    EXPECT_EQ(Home::LoadSongInfo((LibraryWorld::Local() / "empty").string()), nullptr) << "no block";
    // A picture without chart, MIDI file or set.def does not make a song, and a folder that does
    // not exist gives null in the same way.
    WriteFile(LibraryWorld::Local() / "bare/pre.jpg", "jpg");
    EXPECT_EQ(Home::LoadSongInfo((LibraryWorld::Local() / "bare").string()), nullptr);
    EXPECT_EQ(Home::LoadSongInfo((LibraryWorld::Local() / "absent").string()), nullptr);
    WriteFile(LibraryWorld::Local() / "climb/set.def", "#TITLE x\n#L1FILE ../../secret.dtx\n");
    WriteFile(LibraryWorld::Local() / "secret.dtx", Chart("Secret"));
    EXPECT_EQ(Home::LoadSongInfo((LibraryWorld::Local() / "climb").string()), nullptr)
        << "a level file outside the folder is not taken";
}

TEST(HomePaths, RelativeAndAbsoluteSongPaths) {
    LibraryWorld w;
    const std::string net = LibraryWorld::Net().string();
    const std::string local = LibraryWorld::Local().string();
    struct Case {
        // Both tables use this struct. In the second one the field called relative holds the
        // expected absolute path.
        std::string path, relative;
    };
    // The result starts at the root folder's name. NetDTXFiles itself ends in DTXFiles, so a plain
    // search for the shorter name would cut the first path to DTXFiles/pkg/song. A path under
    // neither root comes back unchanged, and the root alone gives its bare name without a slash.
    const Case relative[] = {
        {"/sdcard/NetDTXFiles/pkg/song", "NetDTXFiles/pkg/song"},
        {"/sdcard/DTXFiles/rock/a", "DTXFiles/rock/a"},
        {"/elsewhere/song", "/elsewhere/song"},
        {net + "/pkg/song", "NetDTXFiles/pkg/song"},
        {local + "/rock/a", "DTXFiles/rock/a"},
        {local, "DTXFiles"},
    };
    for (const auto& c : relative) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Home::GetRelativePath(c.path), c.relative);
    }
    // Backslashes are turned into slashes, and a path that is already absolute is left alone.
    // DTXFiles/../../etc goes one folder down and two up, which leaves the root, so the answer is
    // an empty string.
    const Case absolute[] = {
        {"DTXFiles/rock/a", local + "/rock/a"},
        {"NetDTXFiles/pkg/song", net + "/pkg/song"},
        {"NetDTXFiles\\pkg\\song", net + "/pkg/song"},
        {local + "/rock/a", local + "/rock/a"},
        {"DTXFiles/../../etc", ""},
        {"/elsewhere/song", "/elsewhere/song"},
    };
    for (const auto& c : absolute) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Home::GetAbsolutePath(c.path), c.relative);
    }
}
